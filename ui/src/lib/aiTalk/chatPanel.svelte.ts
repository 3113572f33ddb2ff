// What the chat panel does: sends turns and streams their answers into the session they
// started in, stops, retries and edits, clears, saves the chat and its memory into the
// project, compacts, keeps the session files in step, tracks the editor's selection for
// the composer, applies edit suggestions and runs the inline rewrite.
import { commands, type AiPromptAsset } from '../bindings';
import {
  builtinSkills,
  commandVisible,
  commandQuery as slashQuery,
  deleteSessionFile,
  loadProjectAiAssets,
  matchSkills,
  mentionCandidates,
  mentionQuery as atQuery,
  mentionVisible,
  parseSkillRefs,
  parseSlashCommand,
  resolveMentions,
  saveAllSessions,
  skillItem,
  textAfterCommand,
  textAfterMention,
  toOutboundAttachment,
  withAttachment,
  writeProjectMemory,
  type AiAttachment,
} from '../persistence';
import { baseName, joinPath, projectStore } from '../projects';
import { tabsStore } from '../workspace';
import { aiTalkPresets, type AiTalkPresetsStore } from './aiTalkPresets.svelte';
import { aiTalkSettings } from './aiTalkSettings.svelte';
import { chatFileName, chatMarkdown, compactMessages, memoryText, rewriteMessages, sessionTranscript, turnMessages, userMessageText } from './chat';
import { applyEditorChange, currentSelection, snapshotKey, type SelectionSnapshot } from './editorAccess';
import { effectiveChatValues } from './presets';
import type { AiTalkMessage, AiTalkSession, SuggestionDecision } from './sessions.svelte';
import { aiTalkSessions, NEW_CHAT_EVENT, takeNewChatRequest } from './store';
import { aiStreamEvents, buildChatRequest, cancelAiStream, errorLine, parseChatDelta, startAiStream } from './stream';
import { CONFLICT_TEXT, locateSuggestion, parseEditSuggestions, rewriteRangeHolds, type RewriteTarget } from './suggestions';

export const NO_KEY_MESSAGE = '⚠️ Set an API key in Settings first.';

export interface ChatPanelDeps {
  /** The prompt presets; the window's own when not given. */
  presets?: AiTalkPresetsStore;
  copy(text: string): Promise<void>;
  /** Scrolls the message list to its end. */
  scroll(): void;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class ChatPanel {
  readonly store = aiTalkSessions;
  readonly settings = aiTalkSettings();
  readonly presets: AiTalkPresetsStore;

  mode = $state<'chat' | 'rewrite'>('chat');
  drawerOpen = $state(false);
  status = $state<string | null>(null);
  attachments = $state<AiAttachment[]>([]);
  skills = $state<AiPromptAsset[]>([...builtinSkills]);
  text = $state('');
  busy = $state(false);
  streamId = $state<string | null>(null);
  editIndex = $state<number | null>(null);
  editDraft = $state('');

  selection = $state<SelectionSnapshot | null>(null);
  suggestion = $state<{ snapshotKey: string | null; status: 'none' | 'suggested' | 'attached' | 'dismissed' }>({
    snapshotKey: null,
    status: 'none',
  });

  instruction = $state('');
  target = $state<RewriteTarget | null>(null);
  result = $state('');
  running = $state(false);
  rewriteStreamId: string | null = null;
  banner = $state<string | null>(null);

  #loadStarted = false;
  #lastSelection: SelectionSnapshot | null = null;
  #timer: ReturnType<typeof setInterval> | null = null;
  #statusTimer: ReturnType<typeof setTimeout> | null = null;
  #onSaveEvent = () => void this.saveChat();
  #loaded: Promise<void> = Promise.resolve();
  #onNewChatEvent = () => void this.#takeNewChatRequest();

  constructor(private deps: ChatPanelDeps) {
    this.presets = deps.presets ?? aiTalkPresets();
  }

  // ---- mounting ----

  mount(): void {
    try {
      if (sessionStorage.getItem('quillory:ai-talk:open-settings') === '1') this.drawerOpen = true;
      sessionStorage.removeItem('quillory:ai-talk:open-settings');
    } catch {
      // No session storage: the drawer stays closed.
    }
    this.store.ensureOne();
    this.#loaded = this.loadProjectAiAssets();
    void this.#takeNewChatRequest();
    window.addEventListener(NEW_CHAT_EVENT, this.#onNewChatEvent);
    this.trackSelection();
    this.#timer = setInterval(() => this.trackSelection(), 300);
    window.addEventListener('quillory:ai-talk:save-chat', this.#onSaveEvent);
  }

  destroy(): void {
    if (this.streamId) cancelAiStream(this.streamId).catch(() => {});
    if (this.rewriteStreamId) cancelAiStream(this.rewriteStreamId).catch(() => {});
    if (this.#timer) clearInterval(this.#timer);
    if (this.#statusTimer) clearTimeout(this.#statusTimer);
    window.removeEventListener('quillory:ai-talk:save-chat', this.#onSaveEvent);
    window.removeEventListener(NEW_CHAT_EVENT, this.#onNewChatEvent);
  }

  // A command's new chat waits for the project's sessions, so that their load keeps it.
  async #takeNewChatRequest(): Promise<void> {
    await this.#loaded;
    if (takeNewChatRequest()) await this.newSession();
  }

  async loadProjectAiAssets(): Promise<void> {
    const dir = projectStore.dirPath;
    if (!dir || this.#loadStarted) return;
    this.#loadStarted = true;
    await loadProjectAiAssets(dir, 'talk', this.store, {
      setSkills: (skills) => (this.skills = skills),
      attach: (a) => (this.attachments = withAttachment(this.attachments, a)),
    });
  }

  saveAllSessions(): Promise<void> {
    return saveAllSessions(projectStore.dirPath, 'talk', this.store);
  }

  // ---- selection ----

  trackSelection(): void {
    const snap = currentSelection();
    const next = snap && snap.text !== '' ? snap : null;
    const prev = this.selection;
    // The same selection every 300 ms must not re-render the panel.
    if (!(next && prev && snapshotKey(next) === snapshotKey(prev) && next.text === prev.text) && next !== prev) this.selection = next;
    // The last non-empty selection outlives a moment without an active tab, for the rewrite.
    if (next) this.#lastSelection = next;
    const key = next ? snapshotKey(next) : null;
    if (key === null) {
      if (this.suggestion.status !== 'none') this.suggestion = { snapshotKey: null, status: 'none' };
    } else if (key !== this.suggestion.snapshotKey) this.suggestion = { snapshotKey: key, status: 'suggested' };
    if (this.mode === 'rewrite' && !this.target && !this.result && next && next.text.trim() !== '') this.#takeTarget(next);
  }

  get selectionAttachment(): AiAttachment | null {
    const s = this.selection;
    const key = this.suggestion.snapshotKey;
    if (!s || !key) return null;
    return toOutboundAttachment({
      id: `selection:${key}`,
      kind: 'selection',
      label: `Selection (${s.text.length} chars)`,
      ...(s.filePath ? { path: s.filePath } : {}),
      content: s.text,
    });
  }

  get suggestedSelection(): { status: string; attachment: AiAttachment } | null {
    const attachment = this.selectionAttachment;
    if (!attachment || !this.settings.value.includeSelection || this.suggestion.status === 'none') return null;
    return { status: this.suggestion.status, attachment };
  }

  attachSelection(): void {
    const a = this.selectionAttachment;
    if (!a) return;
    this.attachments = withAttachment(this.attachments, a);
    this.suggestion = { ...this.suggestion, status: 'attached' };
  }

  dismissSelection(): void {
    if (this.suggestion.snapshotKey) this.suggestion = { ...this.suggestion, status: 'dismissed' };
  }

  // ---- composer ----

  get commandVisible(): boolean {
    return commandVisible(this.text);
  }
  get commandQuery(): string {
    return slashQuery(this.text);
  }
  get mentionVisible(): boolean {
    return mentionVisible(this.text);
  }
  get mentionQuery(): string {
    return atQuery(this.text);
  }

  get mentionCandidates(): AiAttachment[] {
    return mentionCandidates(projectStore.files, this.skills, this.store.sessions, (s) =>
      s.messages.length > 0 ? sessionTranscript(s.messages) : null,
    );
  }

  pickCommand(id: string): void {
    this.text = textAfterCommand(id);
  }

  async pickMention(token: string, attachment?: AiAttachment): Promise<void> {
    if (attachment) {
      let a = attachment;
      if (a.kind === 'project-file' && a.content === '' && a.path) {
        const r = await commands.readFile(a.path);
        if (r.status === 'ok') a = { ...a, content: r.data, estimatedChars: r.data.length };
      }
      this.attachments = withAttachment(this.attachments, a);
    }
    this.text = textAfterMention(this.text, token, attachment);
  }

  removeAttachment(id: string): void {
    this.attachments = this.attachments.filter((a) => a.id !== id);
  }

  clearAttachments(): void {
    this.attachments = [];
  }

  // ---- turns ----

  #effective(session: AiTalkSession | null): { model: string; temperature: number; systemPrompt: string } {
    return effectiveChatValues(this.settings.value, this.presets.get(session?.presetId));
  }

  #messagesOf(id: string): AiTalkMessage[] {
    return this.store.sessions.find((s) => s.id === id)?.messages ?? [];
  }

  async send(): Promise<void> {
    const text = this.text.trim();
    if (!text || this.busy) return;
    const sessionId = this.store.ensureOne();
    const command = parseSlashCommand(text);
    if (command?.id === 'clear' || command?.id === 'save' || command?.id === 'compact') {
      this.text = '';
      if (command.id === 'clear') await this.clear();
      else if (command.id === 'save') await this.saveChat();
      else await this.compact();
      return;
    }
    await this.settings.ready;
    if (!this.settings.value.apiKey) {
      this.store.updateMessages(sessionId, [...this.#messagesOf(sessionId), { role: 'assistant', content: NO_KEY_MESSAGE }]);
      return;
    }
    const items = await resolveMentions(text);
    for (const skill of matchSkills(parseSkillRefs(text), this.skills)) items.push(skillItem(skill));
    let list = this.attachments;
    for (const item of items) list = withAttachment(list, toOutboundAttachment(item));
    this.attachments = list;
    const message = userMessageText(text, command);
    this.text = '';
    await this.runTurn(sessionId, [...this.#messagesOf(sessionId), { role: 'user', content: message }]);
  }

  async runTurn(sessionId: string, conversation: AiTalkMessage[]): Promise<void> {
    const session = this.store.sessions.find((s) => s.id === sessionId) ?? null;
    this.store.updateMessages(sessionId, [...conversation, { role: 'assistant', content: '' }]);
    this.busy = true;
    this.deps.scroll();
    let answer = '';
    const show = (content: string) => {
      this.store.updateMessages(sessionId, [...conversation, { role: 'assistant', content }]);
      this.deps.scroll();
    };
    try {
      await this.settings.ready;
      const s = this.settings.value;
      const eff = this.#effective(session);
      const snap = currentSelection();
      const messages = turnMessages({
        systemPrompt: eff.systemPrompt,
        includeCurrentFile: s.includeCurrentFile,
        document: snap ? { ...(snap.filePath ? { path: snap.filePath } : {}), text: snap.fullDoc } : null,
        attachments: this.attachments,
        conversation,
      });
      const id = await startAiStream(buildChatRequest(s.baseUrl, s.apiKey, eff.model, eff.temperature, messages));
      this.streamId = id;
      for await (const event of aiStreamEvents(id)) {
        if (event.kind === 'chunk') {
          const delta = parseChatDelta(event.data);
          if (delta) {
            answer += delta;
            show(answer);
          }
        } else if (event.kind === 'error') show(`${answer}\n\n${errorLine(event.message, event.status)}`);
      }
    } catch (e) {
      show(`${answer}\n\n${errorLine(errorText(e))}`);
    } finally {
      this.busy = false;
      this.streamId = null;
      await this.saveAllSessions();
    }
  }

  async stop(): Promise<void> {
    const id = this.streamId;
    this.streamId = null;
    if (id) await cancelAiStream(id).catch(() => {});
    this.busy = false;
  }

  async retry(index: number): Promise<void> {
    const active = this.store.active;
    if (!active || this.busy || active.messages[index - 1]?.role !== 'user') return;
    await this.runTurn(active.id, active.messages.slice(0, index));
  }

  startEdit(index: number): void {
    const m = this.store.active?.messages[index];
    if (!m || m.role !== 'user' || this.busy) return;
    this.editIndex = index;
    this.editDraft = m.content;
  }

  cancelEdit(): void {
    this.editIndex = null;
    this.editDraft = '';
  }

  async sendEdit(): Promise<void> {
    const active = this.store.active;
    const index = this.editIndex;
    const text = this.editDraft.trim();
    if (!active || index === null || !text || this.busy) return;
    this.cancelEdit();
    await this.runTurn(active.id, [...active.messages.slice(0, index), { role: 'user', content: text }]);
  }

  async copy(text: string): Promise<void> {
    await this.deps.copy(text).catch(() => {});
  }

  // ---- panel actions ----

  setStatus(text: string, ms: number): void {
    this.status = text;
    if (this.#statusTimer) clearTimeout(this.#statusTimer);
    this.#statusTimer = setTimeout(() => (this.status = null), ms);
  }

  async clear(): Promise<void> {
    const active = this.store.active;
    if (!active || this.busy) return;
    this.store.clearMessages(active.id);
    await this.saveAllSessions();
  }

  async saveChat(): Promise<void> {
    if (this.busy) return;
    const active = this.store.active;
    if (!active) return this.setStatus('No active chat to save.', 2500);
    if (active.messages.length === 0) return this.setStatus('This chat is empty.', 2500);
    const dir = projectStore.dirPath;
    if (!dir) return this.setStatus('Open a project first.', 3000);
    try {
      const chats = await ensureFolder(dir, ['.quillory', 'chats']);
      const now = new Date();
      const r = await commands.createFileWithBody(chats, chatFileName(active.title, now), chatMarkdown(active.title, active.messages, now));
      if (r.status === 'error') throw new Error(r.error);
      this.setStatus(`Saved · .quillory/chats/${baseName(r.data)}`, 4000);
    } catch (e) {
      this.setStatus(`Save failed: ${errorText(e)}`, 4000);
    }
  }

  async saveMemory(): Promise<void> {
    const dir = projectStore.dirPath;
    const active = this.store.active;
    if (!dir || !active || active.messages.length === 0 || this.busy) return;
    try {
      await writeProjectMemory(dir, memoryText(active.messages));
      this.setStatus('Saved · .quillory/ai/memory.md', 3000);
    } catch (e) {
      this.setStatus(`Memory failed: ${errorText(e)}`, 3000);
    }
  }

  async compact(): Promise<void> {
    const active = this.store.active;
    if (!active || this.busy) return;
    if (active.messages.length < 2) return this.setStatus('Need a longer conversation to compact.', 2500);
    await this.settings.ready;
    const s = this.settings.value;
    if (!s.apiKey) return this.setStatus('Set an API key before compacting.', 2500);
    const targetId = active.id;
    const before = active.messages;
    this.busy = true;
    let text = '';
    let failure: string | null = null;
    try {
      const eff = this.#effective(active);
      const id = await startAiStream(buildChatRequest(s.baseUrl, s.apiKey, eff.model, 0.2, compactMessages(before)));
      this.streamId = id;
      for await (const event of aiStreamEvents(id)) {
        if (event.kind === 'chunk') text += parseChatDelta(event.data) ?? '';
        else if (event.kind === 'error') failure = event.message;
      }
    } catch (e) {
      failure = errorText(e);
    }
    if (failure === null) {
      this.store.updateMessages(targetId, [{ role: 'system', content: text || 'Conversation compacted.' }]);
      await this.saveAllSessions();
    } else this.store.updateMessages(targetId, [...this.#messagesOf(targetId), { role: 'assistant', content: `Compact failed: ${failure}` }]);
    this.busy = false;
    this.streamId = null;
  }

  // ---- session tabs ----

  async selectSession(id: string): Promise<void> {
    await this.stop();
    this.cancelEdit();
    this.store.setActive(id);
  }

  async newSession(): Promise<void> {
    await this.stop();
    this.store.create();
    await this.saveAllSessions();
  }

  async deleteSession(id: string): Promise<void> {
    if (id === this.store.activeId && this.busy) await this.stop();
    this.store.delete(id);
    if (this.store.sessions.length === 0) this.store.create();
    const dir = projectStore.dirPath;
    if (dir) await deleteSessionFile(dir, 'talk', id).catch(() => {});
    await this.saveAllSessions();
  }

  async renameSession(id: string, title: string): Promise<void> {
    this.store.rename(id, title);
    await this.saveAllSessions();
  }

  async setPreset(presetId: string | null): Promise<void> {
    const active = this.store.active;
    if (!active) return;
    this.store.setPreset(active.id, presetId);
    await this.saveAllSessions();
  }

  // ---- edit suggestions ----

  async #record(index: number, suggestionId: string, decision: SuggestionDecision): Promise<void> {
    const active = this.store.active;
    if (!active) return;
    const messages = active.messages.map((m, i) =>
      i === index ? { ...m, suggestionStatus: { ...(m.suggestionStatus ?? {}), [suggestionId]: decision } } : m,
    );
    this.store.updateMessages(active.id, messages);
    await this.saveAllSessions();
  }

  #acceptOne(index: number, suggestionId: string): SuggestionDecision {
    const content = this.store.active?.messages[index]?.content ?? '';
    const s = parseEditSuggestions(content).suggestions.find((x) => x.id === suggestionId);
    const snap = currentSelection();
    const at = s && snap ? locateSuggestion(snap.fullDoc, s) : null;
    if (!s || !at || !applyEditorChange(at.from, at.to, s.replace)) return 'conflict';
    return 'accepted';
  }

  async acceptSuggestion(index: number, suggestionId: string): Promise<void> {
    if (this.busy) return;
    await this.#record(index, suggestionId, this.#acceptOne(index, suggestionId));
  }

  async rejectSuggestion(index: number, suggestionId: string): Promise<void> {
    if (this.busy) return;
    await this.#record(index, suggestionId, 'rejected');
  }

  async acceptAll(index: number): Promise<void> {
    if (this.busy) return;
    const message = this.store.active?.messages[index];
    if (!message) return;
    for (const s of parseEditSuggestions(message.content).suggestions) {
      if (this.store.active?.messages[index]?.suggestionStatus?.[s.id]) continue;
      await this.#record(index, s.id, this.#acceptOne(index, s.id));
    }
  }

  // ---- inline rewrite ----

  #takeTarget(snap: SelectionSnapshot): void {
    this.target = { tabId: snap.tabId, from: snap.from, to: snap.to, original: snap.text };
    this.result = '';
  }

  useCurrentSelection(): void {
    this.banner = null;
    const snap = tabsStore.activeTab ? currentSelection() : this.#lastSelection;
    if (!snap || snap.text.trim() === '') {
      this.banner = 'Select text in the editor first, then try again.';
      this.target = null;
      return;
    }
    this.#takeTarget(snap);
  }

  async rewrite(): Promise<void> {
    const target = this.target;
    const instruction = this.instruction;
    if (!target || instruction.trim() === '' || this.running) return;
    await this.settings.ready;
    const s = this.settings.value;
    if (!s.apiKey) {
      this.banner = 'Set an API key in Settings first.';
      return;
    }
    this.banner = null;
    this.result = '';
    this.running = true;
    try {
      const id = await startAiStream(buildChatRequest(s.baseUrl, s.apiKey, s.model, s.temperature, rewriteMessages(instruction, target.original)));
      this.rewriteStreamId = id;
      for await (const event of aiStreamEvents(id)) {
        if (event.kind === 'chunk') this.result += parseChatDelta(event.data) ?? '';
        else if (event.kind === 'error') this.banner = `${event.message}${event.status ? ` (HTTP ${event.status})` : ''}`;
      }
    } catch (e) {
      this.banner = errorText(e);
    } finally {
      this.running = false;
      this.rewriteStreamId = null;
    }
  }

  async stopRewrite(): Promise<void> {
    const id = this.rewriteStreamId;
    if (id) await cancelAiStream(id).catch(() => {});
    this.running = false;
  }

  /** Replaces the taken range only while it still holds the original text in the same tab. */
  acceptRewrite(): void {
    const target = this.target;
    if (!target || !this.result) return;
    const snap = currentSelection();
    if (!snap || !rewriteRangeHolds(target, snap.tabId, snap.fullDoc) || !applyEditorChange(target.from, target.to, this.result)) {
      this.banner = CONFLICT_TEXT;
      return;
    }
    this.target = null;
    this.result = '';
    this.instruction = '';
  }

  rejectRewrite(): void {
    this.result = '';
  }
}

/** Makes each missing folder of the chain under the project, and returns the last one. */
async function ensureFolder(dir: string, chain: string[]): Promise<string> {
  let parent = dir;
  for (const name of chain) {
    const listing = await commands.listDirectory(parent, true);
    const exists = listing.status === 'ok' && listing.data.some((e) => e.is_dir && e.name === name);
    if (!exists) {
      const made = await commands.createDirectory(parent, name);
      if (made.status === 'error') throw new Error(made.error);
      parent = made.data;
    } else parent = joinPath(parent, name);
  }
  return parent;
}
