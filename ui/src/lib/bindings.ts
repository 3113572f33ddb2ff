// Generated from the core's command metadata by quillory_bindgen: do not edit.
// The build rewrites it whenever a command or a record description changes.

import { invoke } from './ipc';
import { wrapResult, type Result } from './result';

export const commands = {
  async readFile(path: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('read_file', { path }));
  },
  async writeFile(path: string, content: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_file', { path, content }));
  },
  /**
   * Answers the encoding that `read_file` detected for the file; "UTF-8" when the file
   * is UTF-8 or was never read.
   */
  async getFileEncoding(path: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('get_file_encoding', { path }));
  },
  async listDirectory(path: string, showHidden: boolean | null): Promise<Result<FileEntry[], string>> {
    return wrapResult(invoke<FileEntry[]>('list_directory', { path, showHidden }));
  },
  async createFile(parentDir: string, filename: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('create_file', { parentDir, filename }));
  },
  /**
   * Creates an empty scratch file for single-file mode in the per-user cache folder,
   * named `quillory_scratch_<unix_millis>.md`, and returns its absolute path.
   */
  async createScratchFile(): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('create_scratch_file'));
  },
  async createDirectory(parentDir: string, name: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('create_directory', { parentDir, name }));
  },
  /**
   * Renames a file or folder in place and returns the new path. When the name is taken,
   * `allow_collision_bump` numbers the stem ("a 2.md"); otherwise the rename fails.
   */
  async renameItem(oldPath: string, newName: string, allowCollisionBump: boolean | null): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('rename_item', { oldPath, newName, allowCollisionBump }));
  },
  /**
   * Tells every window that a file was renamed, so open tabs follow it.
   */
  async broadcastFileRenamed(oldPath: string, newPath: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('broadcast_file_renamed', { oldPath, newPath }));
  },
  /**
   * Moves a file or folder into `target_dir`; a taken name is numbered.
   * Moving a folder into its own descendant is refused.
   */
  async moveItem(sourcePath: string, targetDir: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('move_item', { sourcePath, targetDir }));
  },
  async deleteItem(path: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('delete_item', { path }));
  },
  async checkPandoc(): Promise<Result<PandocStatus, string>> {
    return wrapResult(invoke<PandocStatus>('check_pandoc'));
  },
  /**
   * Stores the user's Pandoc path; null or an empty string returns to automatic detection.
   */
  async setPandocPath(path: string | null): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_pandoc_path', { path }));
  },
  async exportProject(inputFiles: string[], outputPath: string, format: string, extraArgs: string[]): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('export_project', { inputFiles, outputPath, format, extraArgs }));
  },
  async detectProject(dirPath: string): Promise<Result<ProjectConfig | null, string>> {
    return wrapResult(invoke<ProjectConfig | null>('detect_project', { dirPath }));
  },
  async readProjectConfig(dirPath: string): Promise<Result<ProjectConfig, string>> {
    return wrapResult(invoke<ProjectConfig>('read_project_config', { dirPath }));
  },
  /**
   * Global settings merged with the project overlay of `dir_path`; without a folder
   * (scratch mode) the global settings alone.
   */
  async getEffectiveSettings(dirPath: string | null): Promise<Result<EffectiveSettings, string>> {
    return wrapResult(invoke<EffectiveSettings>('get_effective_settings', { dirPath }));
  },
  /**
   * The raw global settings without any project overlay, from which the front end
   * computes a project's plugin overrides.
   */
  async getGlobalSettings(): Promise<Result<GlobalSettings, string>> {
    return wrapResult(invoke<GlobalSettings>('get_global_settings'));
  },
  /**
   * Patches the global settings: each given section replaces the stored one, a null
   * section keeps it.
   */
  async writeGlobalSettings(view: ViewConfig | null, newFile: NewFileConfig | null, plugins: PluginsConfig | null): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_global_settings', { view, newFile, plugins }));
  },
  /**
   * Patches the project's `.quillory/project.toml` section by section; the file must exist.
   */
  async writeProjectSettings(dirPath: string, view: ViewConfig | null, newFile: NewFileConfig | null, plugins: PluginsConfig | null): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_project_settings', { dirPath, view, newFile, plugins }));
  },
  async startFileWatcher(dirPath: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('start_file_watcher', { dirPath }));
  },
  async stopFileWatcher(): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('stop_file_watcher'));
  },
  async registerOpenFile(path: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('register_open_file', { path }));
  },
  async unregisterOpenFile(path: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('unregister_open_file', { path }));
  },
  async registerWriteIgnore(path: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('register_write_ignore', { path }));
  },
  async getRecentProjects(): Promise<Result<RecentProject[], string>> {
    return wrapResult(invoke<RecentProject[]>('get_recent_projects'));
  },
  async addRecentProject(path: string, name: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('add_recent_project', { path, name }));
  },
  async removeRecentProject(path: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('remove_recent_project', { path }));
  },
  /**
   * Pin or unpin a single project. Pinned projects always sort above unpinned.
   */
  async setProjectPinned(path: string, pinned: boolean): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_project_pinned', { path, pinned }));
  },
  /**
   * Gives each listed project its index as its sort order; the others keep theirs.
   */
  async reorderRecentProjects(orderedPaths: string[]): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('reorder_recent_projects', { orderedPaths }));
  },
  /**
   * Scan ~/.quillory/plugins/ and return info for each plugin found.
   */
  async listPlugins(): Promise<Result<PluginInfo[], string>> {
    return wrapResult(invoke<PluginInfo[]>('list_plugins'));
  },
  /**
   * Load and activate a plugin by its ID.
   */
  async loadPlugin(pluginId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('load_plugin', { pluginId }));
  },
  /**
   * Unload (deactivate) a plugin.
   */
  async unloadPlugin(pluginId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('unload_plugin', { pluginId }));
  },
  /**
   * Unload then re-load a plugin from disk. Used to pick up edits to
   * `manifest.toml` / `index.js` without restarting the app.
   */
  async reloadPlugin(pluginId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('reload_plugin', { pluginId }));
  },
  /**
   * Get all commands registered by active plugins.
   */
  async getPluginCommands(): Promise<Result<RegisteredCommandInfo[], string>> {
    return wrapResult(invoke<RegisteredCommandInfo[]>('get_plugin_commands'));
  },
  /**
   * Execute a registered plugin command. Returns any text replacements the plugin wants to make.
   */
  async invokePluginCommand(pluginId: string, commandId: string): Promise<Result<PluginReplacementResult[], string>> {
    return wrapResult(invoke<PluginReplacementResult[]>('invoke_plugin_command', { pluginId, commandId }));
  },
  /**
   * Update the document state that plugins can read.
   */
  async setPluginDocumentState(content: string, selectionFrom: number, selectionTo: number, wordCount: number): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_plugin_document_state', { content, selectionFrom, selectionTo, wordCount }));
  },
  /**
   * Enable or disable a plugin (persists to settings file).
   * When enabling, also loads the plugin. When disabling, unloads it.
   */
  async setPluginEnabled(pluginId: string, enabled: boolean): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_plugin_enabled', { pluginId, enabled }));
  },
  /**
   * Create a minimal plugin at ~/.quillory/plugins/<id>/ with manifest.toml + index.js.
   * ID must match `[a-z0-9][a-z0-9-]*`. display_name defaults to id.
   */
  async scaffoldPlugin(id: string, displayName: string | null): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('scaffold_plugin', { id, displayName }));
  },
  /**
   * Return the absolute path of ~/.quillory/plugins/, creating it if missing.
   */
  async getPluginsDir(): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('get_plugins_dir'));
  },
  async isPortableMode(): Promise<PortableModeInfo> {
    return invoke<PortableModeInfo>('is_portable_mode');
  },
  /**
   * Open a large file into a Rope. Returns metadata.
   */
  async ropeOpen(path: string): Promise<Result<RopeDocumentMeta, string>> {
    return wrapResult(invoke<RopeDocumentMeta>('rope_open', { path }));
  },
  /**
   * Get text for a range of lines. Lines are 0-indexed.
   * Returns the text and actual line range (clamped to document bounds).
   */
  async ropeGetLines(fileId: string, startLine: number, endLine: number): Promise<Result<ViewportContent, string>> {
    return wrapResult(invoke<ViewportContent>('rope_get_lines', { fileId, startLine, endLine }));
  },
  /**
   * Apply an edit to the Rope at character offsets.
   * `from` and `to` are character (not byte) offsets relative to the full document.
   * `insert` is the replacement text (empty string = deletion).
   */
  async ropeApplyEdit(fileId: string, fromChar: number, toChar: number, insert: string): Promise<Result<number, string>> {
    return wrapResult(invoke<number>('rope_apply_edit', { fileId, fromChar, toChar, insert }));
  },
  /**
   * Save the Rope to disk atomically.
   */
  async ropeSave(fileId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('rope_save', { fileId }));
  },
  /**
   * Close a Rope document and release memory.
   */
  async ropeClose(fileId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('rope_close', { fileId }));
  },
  /**
   * Get the character offset for a given line number (0-indexed).
   */
  async ropeLineToChar(fileId: string, line: number): Promise<Result<number, string>> {
    return wrapResult(invoke<number>('rope_line_to_char', { fileId, line }));
  },
  async readDraftNote(projectDir: string, filePath: string): Promise<Result<string | null, string>> {
    return wrapResult(invoke<string | null>('read_draft_note', { projectDir, filePath }));
  },
  async writeDraftNote(projectDir: string, filePath: string, content: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_draft_note', { projectDir, filePath, content }));
  },
  async deleteDraftNote(projectDir: string, filePath: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('delete_draft_note', { projectDir, filePath }));
  },
  async hasDraftNote(projectDir: string, filePath: string): Promise<Result<boolean, string>> {
    return wrapResult(invoke<boolean>('has_draft_note', { projectDir, filePath }));
  },
  async searchInProject(dirPath: string, query: string): Promise<Result<SearchMatch[], string>> {
    return wrapResult(invoke<SearchMatch[]>('search_in_project', { dirPath, query }));
  },
  async createSnapshot(projectDir: string, name: string): Promise<Result<SnapshotMeta, string>> {
    return wrapResult(invoke<SnapshotMeta>('create_snapshot', { projectDir, name }));
  },
  async listSnapshots(projectDir: string): Promise<Result<SnapshotMeta[], string>> {
    return wrapResult(invoke<SnapshotMeta[]>('list_snapshots', { projectDir }));
  },
  async restoreSnapshot(projectDir: string, snapshotId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('restore_snapshot', { projectDir, snapshotId }));
  },
  async deleteSnapshot(projectDir: string, snapshotId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('delete_snapshot', { projectDir, snapshotId }));
  },
  async recordWritingStats(projectDir: string, wordDelta: number, minutes: number): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('record_writing_stats', { projectDir, wordDelta, minutes }));
  },
  async getWritingStats(projectDir: string): Promise<Result<WritingStatsOverview, string>> {
    return wrapResult(invoke<WritingStatsOverview>('get_writing_stats', { projectDir }));
  },
  async listTemplates(): Promise<Result<TemplateInfo[], string>> {
    return wrapResult(invoke<TemplateInfo[]>('list_templates'));
  },
  async createProjectFromTemplate(templateId: string, projectName: string, parentDir: string, locale: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('create_project_from_template', { templateId, projectName, parentDir, locale }));
  },
  async saveProjectAsTemplate(projectDir: string, templateName: string): Promise<Result<TemplateInfo, string>> {
    return wrapResult(invoke<TemplateInfo>('save_project_as_template', { projectDir, templateName }));
  },
  async deleteTemplate(templateId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('delete_template', { templateId }));
  },
  async importTemplateZip(zipPath: string): Promise<Result<TemplateInfo, string>> {
    return wrapResult(invoke<TemplateInfo>('import_template_zip', { zipPath }));
  },
  async listTemplateFiles(projectDir: string | null): Promise<Result<TemplateFileSummary[], string>> {
    return wrapResult(invoke<TemplateFileSummary[]>('list_template_files', { projectDir }));
  },
  async readTemplateFile(source: TemplateSource, id: string, projectDir: string | null): Promise<Result<TemplateFile, string>> {
    return wrapResult(invoke<TemplateFile>('read_template_file', { source, id, projectDir }));
  },
  async writeTemplateFile(projectDir: string, id: string, frontMatter: TemplateFrontMatterInput, body: string): Promise<Result<TemplateFileSummary, string>> {
    return wrapResult(invoke<TemplateFileSummary>('write_template_file', { projectDir, id, frontMatter, body }));
  },
  async renameTemplateFile(projectDir: string, oldId: string, newId: string): Promise<Result<TemplateFileSummary, string>> {
    return wrapResult(invoke<TemplateFileSummary>('rename_template_file', { projectDir, oldId, newId }));
  },
  async deleteTemplateFile(projectDir: string, id: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('delete_template_file', { projectDir, id }));
  },
  async duplicateBundledTemplate(projectDir: string, bundledId: string, newId: string | null): Promise<Result<TemplateFileSummary, string>> {
    return wrapResult(invoke<TemplateFileSummary>('duplicate_bundled_template', { projectDir, bundledId, newId }));
  },
  /**
   * Creates `filename` in `dir` with `body`; when the name is taken it will auto-bump
   * `stem 2.ext`, `stem 3.ext`, …
   * Returns the resolved absolute path.
   */
  async createFileWithBody(dir: string, filename: string, body: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('create_file_with_body', { dir, filename, body }));
  },
  async getPendingOpenFiles(): Promise<PendingFile[]> {
    return invoke<PendingFile[]>('get_pending_open_files');
  },
  async getPendingOpenProjects(): Promise<string[]> {
    return invoke<string[]>('get_pending_open_projects');
  },
  /**
   * Asks every window to bid for opening `path`, waits at most 250 ms, delivers the file
   * to the winner and returns its label.
   */
  async routeSingleFileOpenCmd(sourceLabel: string | null, path: string, line: number | null, col: number | null, forceNew: boolean): Promise<RouteResult> {
    return invoke<RouteResult>('route_single_file_open_cmd', { sourceLabel, path, line, col, forceNew });
  },
  /**
   * A window's answer to a "file-open-bid-request" event.
   */
  async submitFileOpenBid(bidId: number, windowLabel: string, canClaim: boolean, hasProject: boolean): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('submit_file_open_bid', { bidId, windowLabel, canClaim, hasProject }));
  },
  async cliShimStatus(): Promise<Result<CliShimStatus, string>> {
    return wrapResult(invoke<CliShimStatus>('cli_shim_status'));
  },
  async installCliShim(): Promise<Result<CliShimStatus, string>> {
    return wrapResult(invoke<CliShimStatus>('install_cli_shim'));
  },
  /**
   * Reads an image file and returns it as a data URI (e.g. `data:image/png;base64,...`).
   */
  async readImageDataUri(path: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('read_image_data_uri', { path }));
  },
  /**
   * Reads a file as raw bytes for upload by one of the `upload_image_*` commands.
   */
  async readImageBytes(path: string): Promise<Result<number[], string>> {
    return wrapResult(invoke<number[]>('read_image_bytes', { path }));
  },
  async uploadImageQiniu(bytes: number[], filename: string, mime: string, config: ProviderConfig): Promise<Result<UploadResult, string>> {
    return wrapResult(invoke<UploadResult>('upload_image_qiniu', { bytes, filename, mime, config }));
  },
  async uploadImageAliyunOss(bytes: number[], filename: string, mime: string, config: ProviderConfig): Promise<Result<UploadResult, string>> {
    return wrapResult(invoke<UploadResult>('upload_image_aliyun_oss', { bytes, filename, mime, config }));
  },
  async uploadImageS3(bytes: number[], filename: string, mime: string, config: ProviderConfig): Promise<Result<UploadResult, string>> {
    return wrapResult(invoke<UploadResult>('upload_image_s3', { bytes, filename, mime, config }));
  },
  async uploadImageImgur(bytes: number[], filename: string, mime: string, config: ProviderConfig): Promise<Result<UploadResult, string>> {
    return wrapResult(invoke<UploadResult>('upload_image_imgur', { bytes, filename, mime, config }));
  },
  async uploadImageSmms(bytes: number[], filename: string, mime: string, config: ProviderConfig): Promise<Result<UploadResult, string>> {
    return wrapResult(invoke<UploadResult>('upload_image_smms', { bytes, filename, mime, config }));
  },
  async uploadImageCustom(bytes: number[], filename: string, mime: string, config: ProviderConfig): Promise<Result<UploadResult, string>> {
    return wrapResult(invoke<UploadResult>('upload_image_custom', { bytes, filename, mime, config }));
  },
  /**
   * The global `image_hosts` settings block.
   */
  async getImageHostSettings(): Promise<Result<ImageHostSettings, string>> {
    return wrapResult(invoke<ImageHostSettings>('get_image_host_settings'));
  },
  /**
   * Replace the global `image_hosts` settings block atomically.
   */
  async setImageHostSettings(settings: ImageHostSettings): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_image_host_settings', { settings }));
  },
  async publishToGhost(input: PublishInput, config: PlatformConfig): Promise<Result<PublishResult, string>> {
    return wrapResult(invoke<PublishResult>('publish_to_ghost', { input, config }));
  },
  async publishToWordpressSelfHosted(input: PublishInput, config: PlatformConfig): Promise<Result<PublishResult, string>> {
    return wrapResult(invoke<PublishResult>('publish_to_wordpress_self_hosted', { input, config }));
  },
  async publishToWordpressCom(input: PublishInput, config: PlatformConfig): Promise<Result<PublishResult, string>> {
    return wrapResult(invoke<PublishResult>('publish_to_wordpress_com', { input, config }));
  },
  async publishToMedium(input: PublishInput, config: PlatformConfig): Promise<Result<PublishResult, string>> {
    return wrapResult(invoke<PublishResult>('publish_to_medium', { input, config }));
  },
  async uploadPostImageGhost(bytes: number[], filename: string, mime: string, config: PlatformConfig): Promise<Result<PostImageUploadResult, string>> {
    return wrapResult(invoke<PostImageUploadResult>('upload_post_image_ghost', { bytes, filename, mime, config }));
  },
  async uploadPostImageWordpressSelfHosted(bytes: number[], filename: string, mime: string, config: PlatformConfig): Promise<Result<PostImageUploadResult, string>> {
    return wrapResult(invoke<PostImageUploadResult>('upload_post_image_wordpress_self_hosted', { bytes, filename, mime, config }));
  },
  async uploadPostImageWordpressCom(bytes: number[], filename: string, mime: string, config: PlatformConfig): Promise<Result<PostImageUploadResult, string>> {
    return wrapResult(invoke<PostImageUploadResult>('upload_post_image_wordpress_com', { bytes, filename, mime, config }));
  },
  async uploadPostImageMedium(bytes: number[], filename: string, mime: string, config: PlatformConfig): Promise<Result<PostImageUploadResult, string>> {
    return wrapResult(invoke<PostImageUploadResult>('upload_post_image_medium', { bytes, filename, mime, config }));
  },
  /**
   * Runs Pandoc to turn Markdown into HTML for the platforms that take HTML.
   */
  async convertMarkdownToHtml(markdown: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('convert_markdown_to_html', { markdown }));
  },
  /**
   * Read-only credentials check per platform.
   */
  async verifyPublishChannel(config: PlatformConfig): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('verify_publish_channel', { config }));
  },
  /**
   * The channel's existing tag names, for tag completion; empty except for Ghost.
   */
  async listPublishTags(config: PlatformConfig): Promise<Result<string[], string>> {
    return wrapResult(invoke<string[]>('list_publish_tags', { config }));
  },
  /**
   * The clipboard's image as an 8-bit RGBA PNG; only reads the clipboard.
   */
  async readClipboardImage(): Promise<Result<ClipboardImage, string>> {
    return wrapResult(invoke<ClipboardImage>('read_clipboard_image'));
  },
  async getPublishSettings(): Promise<Result<PublishSettings, string>> {
    return wrapResult(invoke<PublishSettings>('get_publish_settings'));
  },
  async setPublishSettings(settings: PublishSettings): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_publish_settings', { settings }));
  },
  /**
   * Write raw bytes (passed as base64) to a file.
   */
  async writeBinaryFile(path: string, base64Data: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_binary_file', { path, base64Data }));
  },
  /**
   * Opens the system file manager with the item selected.
   */
  async revealInFileManager(path: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('reveal_in_file_manager', { path }));
  },
  /**
   * Copies a file beside itself under a free copy name and returns the new path.
   */
  async duplicateFile(path: string): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('duplicate_file', { path }));
  },
  /**
   * Logs a front-end start-up phase.
   * `since_start_ms` is the frontend-observed time relative to the first mark.
   */
  async logStartupPhase(name: string, sinceStartMs: number): Promise<null> {
    return invoke<null>('log_startup_phase', { name, sinceStartMs });
  },
  async aiFetchStreamStart(req: AiFetchRequest): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('ai_fetch_stream_start', { req }));
  },
  async aiFetchStreamCancel(streamId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('ai_fetch_stream_cancel', { streamId }));
  },
  async listAiSessions(projectDir: string, kind: AiSessionKind): Promise<Result<AiSessionFile[], string>> {
    return wrapResult(invoke<AiSessionFile[]>('list_ai_sessions', { projectDir, kind }));
  },
  async readAiSession(projectDir: string, kind: AiSessionKind, id: string): Promise<Result<string | null, string>> {
    return wrapResult(invoke<string | null>('read_ai_session', { projectDir, kind, id }));
  },
  async writeAiSession(projectDir: string, kind: AiSessionKind, id: string, bodyJson: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_ai_session', { projectDir, kind, id, bodyJson }));
  },
  async deleteAiSession(projectDir: string, kind: AiSessionKind, id: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('delete_ai_session', { projectDir, kind, id }));
  },
  async listAiPromptAssets(projectDir: string): Promise<Result<AiPromptAssets, string>> {
    return wrapResult(invoke<AiPromptAssets>('list_ai_prompt_assets', { projectDir }));
  },
  async writeAiMemory(projectDir: string, body: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('write_ai_memory', { projectDir, body }));
  },
  async getAiProfileKeys(profileIds: string[]): Promise<Result<{ [key in string]: string }, string>> {
    return wrapResult(invoke<{ [key in string]: string }>('get_ai_profile_keys', { profileIds }));
  },
  async setAiProfileKey(profileId: string, apiKey: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('set_ai_profile_key', { profileId, apiKey }));
  },
  async claudeCliDetect(): Promise<DetectedCli | null> {
    return invoke<DetectedCli | null>('claude_cli_detect');
  },
  async claudeCliSpawn(req: ClaudeSpawnRequest): Promise<Result<string, string>> {
    return wrapResult(invoke<string>('claude_cli_spawn', { req }));
  },
  async claudeCliSend(sessionId: string, line: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('claude_cli_send', { sessionId, line }));
  },
  async claudeCliKill(sessionId: string): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('claude_cli_kill', { sessionId }));
  },
  async refreshMenu(labels: MenuLabels, recent: RecentEntry[]): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('refresh_menu', { labels, recent }));
  },
  /**
   * Matches a system-drawn title bar to the theme. No-op on non-macOS.
   */
  async setWindowAppearance(dark: boolean): Promise<null> {
    return invoke<null>('set_window_appearance', { dark });
  },
  async getSyncConfig(projectDir: string): Promise<Result<SyncConfigMasked, string>> {
    return wrapResult(invoke<SyncConfigMasked>('get_sync_config', { projectDir }));
  },
  async saveSyncConfig(projectDir: string, config: SyncConfig): Promise<Result<null, string>> {
    return wrapResult(invoke<null>('save_sync_config', { projectDir, config }));
  },
  async syncNow(projectDir: string): Promise<Result<SyncStatus, string>> {
    return wrapResult(invoke<SyncStatus>('sync_now', { projectDir }));
  },
  async testSyncConnection(webdavUrl: string, username: string, password: string, projectDir: string | null): Promise<Result<boolean, string>> {
    return wrapResult(invoke<boolean>('test_sync_connection', { webdavUrl, username, password, projectDir }));
  },
};

export type CliOpenPayload = { files: PendingFile[]; folders: string[]; force_new_window: boolean; target_label: string };

export type PendingFile = { path: string; line: number | null; col: number | null };

export type FileEntry = { name: string; path: string; is_dir: boolean; size: number; mtime: number | null; ctime: number | null };

export type PandocStatus = { available: boolean; version: string | null; resolved_path?: string | null; override_path?: string | null };

export type ProjectConfig = { project: ProjectMeta; outline: OutlineConfig; writing: WritingConfig; view?: ViewConfig; new_file?: NewFileConfig; plugins?: PluginsConfig; active_image_host_id?: string | null };

export type ProjectMeta = { name: string; type: string; version: string };

export type OutlineConfig = { order: string[] };

export type WritingConfig = { daily_goal: number; auto_save_minutes: number };

/**
 * Sidebar / file-tree view preferences.
 */
export type ViewConfig = { sort_mode?: string | null; show_hidden_files?: boolean | null; wrap_file_names?: boolean | null; sidebar_font_size?: number | null };

/**
 * New-file template preferences.
 */
export type NewFileConfig = { template?: string | null; detect_from_folder?: boolean | null; auto_rename_from_h1?: boolean | null; default_dir?: string | null; last_used_dir?: string | null };

/**
 * Per-plugin enable flags. Project-level map stores only entries that
 * differ from the global default.
 */
export type PluginsConfig = { enabled: { [key in string]: boolean } };

export type EffectiveSettings = { view: ResolvedView; new_file: ResolvedNewFile; plugins: ResolvedPlugins; is_project_scoped: boolean };

/**
 * Fully resolved settings handed to the frontend — no `Option`s.
 */
export type ResolvedView = { sort_mode: string; show_hidden_files: boolean; wrap_file_names: boolean; sidebar_font_size: number };

export type ResolvedNewFile = { template: string; detect_from_folder: boolean; auto_rename_from_h1: boolean; default_dir: string | null; last_used_dir: string | null };

export type ResolvedPlugins = { enabled: { [key in string]: boolean } };

/**
 * Shape written to `~/.quillory/settings.json`.
 */
export type GlobalSettings = { view: ViewConfig; new_file: NewFileConfig; plugins: PluginsConfig; image_hosts: ImageHostSettings; publish: PublishSettings; pandoc_path?: string | null };

export type ImageHostSettings = { hosts: HostConfig[]; active_host_id?: string | null; auto_on_paste: boolean };

export type HostConfig = { id: string; name: string } & ProviderConfig;

export type ProviderConfig = ({ provider: "qiniu"; access_key: string; secret_key: string; bucket: string; domain: string }) | ({ provider: "aliyun_oss"; access_key_id: string; access_key_secret: string; bucket: string; endpoint: string; custom_domain?: string | null }) | ({ provider: "s3"; access_key_id: string; secret_access_key: string; bucket: string; region: string; endpoint?: string | null; path_prefix?: string | null; custom_domain?: string | null }) | ({ provider: "imgur"; client_id: string }) | ({ provider: "smms"; api_token?: string | null }) | ({ provider: "custom"; post_url: string; bearer?: string | null });

export type PublishSettings = { channels: ChannelConfig[] };

export type ChannelConfig = { id: string; name: string } & PlatformConfig;

export type PlatformConfig = ({ platform: "ghost"; admin_url: string; api_key: string }) | ({ platform: "wordpress_self_hosted"; site_url: string; username: string; app_password: string }) | ({ platform: "wordpress_com"; site_id_or_domain: string; access_token: string }) | ({ platform: "medium"; token: string });

export type RecentProject = { path: string; name: string; last_opened: string; pinned: boolean; sort_order: number | null };

export type PluginInfo = { id: string; name: string; version: string; permissions: string[]; active: boolean; ui: PluginUiConfig | null; description: string | null; author: string | null; icon: string | null; builtin: boolean; enabled: boolean };

export type PluginUiConfig = { type: string; entry: string; width: number | null; label: string | null; file_extensions: string[] | null };

export type RegisteredCommandInfo = { plugin_id: string; command_id: string; label: string };

export type PluginReplacementResult = { from: number; to: number; text: string };

export type PortableModeInfo = { enabled: boolean; data_root: string };

export type RopeDocumentMeta = { file_id: string; total_lines: number; total_bytes: number };

export type ViewportContent = { text: string; start_line: number; end_line: number; total_lines: number };

export type SearchMatch = { file_path: string; file_name: string; line_number: number; line_text: string; match_start: number; match_end: number };

export type SnapshotMeta = { id: string; name: string; timestamp: number; file_count: number; total_bytes: number };

export type WritingStatsOverview = { daily: DailyStats[]; total_words: number; chapters: ChapterStats[]; streak_days: number; today_words: number; today_minutes: number };

export type DailyStats = { date: string; words_written: number; time_minutes: number };

export type ChapterStats = { file_name: string; file_path: string; word_count: number };

/**
 * Info returned to the frontend for listing templates.
 */
export type TemplateInfo = { id: string; name: string; description: string; category: string; builtin: boolean };

export type TemplateFileSummary = { id: string; source: TemplateSource; name: string; mode: TemplateMode; description: string | null; defaultFilename: string | null };

export type TemplateSource = "bundled" | "project";

export type TemplateMode = "insert" | "new-file";

export type TemplateFile = { summary: TemplateFileSummary; body: string };

export type TemplateFrontMatterInput = { name: string; mode: TemplateMode; description: string | null; defaultFilename: string | null };

export type RouteResult = { winner_label: string | null };

export type CliShimStatus = { install_path: string; installed: boolean; up_to_date: boolean; source_path: string };

/**
 * the result of a successful upload
 */
export type UploadResult = { url: string; remote_key: string | null };

export type PublishInput = { title: string; body: string; body_format: BodyFormat; tags: string[]; slug?: string | null; excerpt?: string | null; status: string; feature_image_url?: string | null; featured_media_id?: number | null; publication_id?: string | null };

export type BodyFormat = "html" | "markdown";

export type PublishResult = { url: string; remote_id: string };

export type PostImageUploadResult = { url: string; attachment_id: number };

export type ClipboardImage = { bytes: number[]; mime: string; width: number; height: number };

export type AiFetchRequest = { url: string; headers: [string, string][]; body: string; sse: boolean };

export type AiSessionKind = "talk" | "agent";

export type AiSessionFile = { id: string; kind: AiSessionKind; path: string; updatedAt: number | null };

export type AiPromptAssets = { commands: AiPromptAsset[]; skills: AiPromptAsset[]; memory: AiPromptAsset | null };

export type AiPromptAsset = { id: string; kind: string; path: string; name: string; content: string };

export type DetectedCli = { path: string; version: string | null };

export type ClaudeSpawnRequest = { cli_path: string | null; cwd: string | null; system_prompt: string | null; add_dirs: string[]; permission_mode: string | null; model: string | null; session_uuid: string; resume: boolean; extra_args: string[] };

/**
 * All human-readable labels used in the native menu. The frontend builds
 * this from its i18n table for the current locale; every field must be
 * present, and the frontend falls back to English when a translation is
 * missing.
 */
export type MenuLabels = { file_menu: string; edit_menu: string; view_menu: string; window_menu: string; help_menu: string; about_quillory: string; settings: string; new_file: string; new_window: string; new_project: string; open_directory: string; open_recent: string; no_recent: string; switch_project: string; rename_file: string; move_file: string; save_as_template: string; export_project: string; close_tab: string; find_in_project: string; go_to_line: string; bold: string; italic: string; strikethrough: string; insert_link: string; inline_code: string; toggle_heading: string; copy_rich_text: string; copy_plain_text: string; simplified_to_traditional: string; traditional_to_simplified: string; generate_pinyin: string; command_palette: string; toggle_sidebar: string; toggle_outline: string; toggle_zen: string; toggle_draft: string; toggle_snapshot: string; toggle_stats: string; toggle_template: string; toggle_mindmap: string; toggle_split: string; check_for_updates: string };

/**
 * An entry shown under the Open Recent submenu. Name is the display
 * label; path is the absolute directory path used as the menu item ID
 * suffix.
 */
export type RecentEntry = { name: string; path: string };

export type SyncConfigMasked = { enabled: boolean; webdav_url: string; username: string; password: string; interval_minutes: number };

export type SyncConfig = { enabled: boolean; webdav_url: string; username: string; password: string; interval_minutes: number };

export type SyncStatus = { last_sync: string | null; files_uploaded: number; files_downloaded: number; errors: string[]; in_progress: boolean };
