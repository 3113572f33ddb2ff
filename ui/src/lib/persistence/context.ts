// The context both AI panels attach to a request: "@" mentions, "$" skill references and
// slash commands parsed from the user's text, editor and project items, fitting them into
// a character budget and rendering the text the model reads. Lengths are UTF-16 units,
// as the web view's strings count them. Only an "@file:" mention reads from the core.
import { commands, type AiPromptAsset } from '../bindings';
import { projectStore, type TreeNode } from '../projects';
import { editorViews, tabsStore } from '../workspace';

export type AiContextKind = 'selection' | 'current-file' | 'outline' | 'project-file' | 'folder-summary' | 'manual-note';

export interface AiContextItem {
  id: string;
  kind: AiContextKind;
  label: string;
  path?: string;
  content: string;
  truncated?: boolean;
}

export type AiAttachmentKind =
  | Exclude<AiContextKind, 'manual-note'>
  | 'memory'
  | 'skill'
  | 'command'
  | 'session'
  | 'open-tab';

export interface AiAttachment {
  id: string;
  kind: AiAttachmentKind;
  label: string;
  path?: string;
  content: string;
  source: 'editor' | 'ai-assets' | 'session' | 'project';
  mode: 'outline' | 'summary' | 'excerpt' | 'full';
  estimatedChars: number;
  truncated: boolean;
}

export type MentionKind = 'selection' | 'current-file' | 'outline' | 'project-file' | 'folder-summary';
export interface Mention {
  kind: MentionKind;
  raw: string;
  query?: string;
}

export const SLASH_COMMAND_IDS = [
  'rewrite',
  'summarize',
  'continue',
  'translate',
  'line-edit',
  'brainstorm',
  'compact',
  'clear',
  'save',
  'plan',
  'act',
] as const;
export type SlashCommandId = (typeof SLASH_COMMAND_IDS)[number];
export interface SlashCommand {
  id: SlashCommandId;
  raw: string;
  rest: string;
}

export interface SkillRef {
  raw: string;
  name: string;
}

export const CONTEXT_BUDGET = 60000;
export const SELECTION_LIMIT = 12000;
export const CURRENT_FILE_LIMIT = 24000;
export const PROJECT_FILE_LIMIT = 18000;
export const FOLDER_SUMMARY_FILES = 40;
export const SUPPORTED_EXTENSIONS = ['.md', '.txt', '.canvas', '.kanban'];

const INSTRUCTIONS: Partial<Record<SlashCommandId, string>> = {
  rewrite: 'Rewrite the attached text according to the user instruction. Return polished prose and avoid commentary unless asked.',
  summarize: 'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.',
  continue: 'Continue the attached prose in the same voice and point of view. Return only continuation text.',
  translate: 'Translate the attached material faithfully while preserving literary tone and rhythm.',
  'line-edit': 'Line edit the attached prose for clarity, rhythm, diction, and continuity. Prefer concrete edits.',
  brainstorm: 'Generate distinct creative options. Favor concrete story choices over abstract advice.',
};

export const builtinSkills: readonly AiPromptAsset[] = Object.freeze([
  {
    id: 'builtin/line-editor',
    kind: 'skill',
    path: 'builtin',
    name: 'line-editor',
    content:
      '# Line Editor\n\nAct as a rigorous literary line editor. Preserve the author voice, point out rhythm issues, and offer direct replacement examples.',
  },
  {
    id: 'builtin/plot-doctor',
    kind: 'skill',
    path: 'builtin',
    name: 'plot-doctor',
    content:
      '# Plot Doctor\n\nAnalyze plot logic, stakes, causality, pacing, and character motivation. Return specific fixes and tradeoffs.',
  },
]);

export function truncateForContext(text: string, limit: number): { content: string; truncated: boolean } {
  if (text.length <= limit) return { content: text, truncated: false };
  const cut = text.length - limit;
  return { content: `${text.slice(0, limit)}\n\n[...truncated ${cut} chars...]`, truncated: true };
}

export function fileExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot).toLowerCase();
}
export const isSupportedFile = (path: string): boolean => SUPPORTED_EXTENSIONS.includes(fileExtension(path));

export interface EditorSnapshot {
  path?: string;
  content: string;
  from: number;
  to: number;
  text: string;
}

export function activeEditorSnapshot(): EditorSnapshot | null {
  const tab = tabsStore.activeTab;
  if (!tab) return null;
  const content = editorViews.liveText(tab.id) ?? tab.content ?? '';
  const selection = editorViews.liveView(tab.id)?.selection?.() ?? null;
  const from = selection?.from ?? tab.cursorPosition ?? 0;
  const to = selection?.to ?? tab.cursorPosition ?? 0;
  return {
    ...(tab.filePath ? { path: tab.filePath } : {}),
    content,
    from,
    to,
    text: content.slice(Math.min(from, to), Math.max(from, to)),
  };
}

const afterSlash = (path: string) => path.slice(path.lastIndexOf('/') + 1);
const blank = (s: string) => s.trim() === '';

export function selectionItem(snapshot = activeEditorSnapshot()): AiContextItem | null {
  if (!snapshot || blank(snapshot.text)) return null;
  const { content, truncated } = truncateForContext(snapshot.text, SELECTION_LIMIT);
  return {
    id: 'selection',
    kind: 'selection',
    label: `Selection (${snapshot.text.length} chars)`,
    ...(snapshot.path ? { path: snapshot.path } : {}),
    content,
    truncated,
  };
}

export function currentFileItem(snapshot = activeEditorSnapshot()): AiContextItem | null {
  if (!snapshot || blank(snapshot.content)) return null;
  const { content, truncated } = truncateForContext(snapshot.content, CURRENT_FILE_LIMIT);
  return {
    id: `current:${snapshot.path ?? 'untitled'}`,
    kind: 'current-file',
    label: snapshot.path ? `Current file: ${afterSlash(snapshot.path)}` : 'Current file',
    ...(snapshot.path ? { path: snapshot.path } : {}),
    content,
    truncated,
  };
}

/** The heading outline of a document, one indented line per heading; null without headings. */
export function outlineOf(content: string): string | null {
  const lines: string[] = [];
  for (const line of content.split('\n')) {
    const m = /^(#{1,6})\s+(\S.*)$/.exec(line);
    if (m) lines.push(`${'  '.repeat(m[1].length - 1)}- ${m[2].trim()}`);
  }
  return lines.length > 0 ? lines.join('\n') : null;
}

export function outlineItem(snapshot = activeEditorSnapshot()): AiContextItem | null {
  if (!snapshot || blank(snapshot.content)) return null;
  const content = outlineOf(snapshot.content);
  if (content === null) return null;
  return {
    id: `outline:${snapshot.path ?? 'untitled'}`,
    kind: 'outline',
    label: 'Current outline',
    ...(snapshot.path ? { path: snapshot.path } : {}),
    content,
  };
}

// "@" at the start or after white space; "@file:" and "@folder:" need a query.
const MENTION = /(^|\s)@(selection|current|outline|file:(\S+)|folder:(\S+))/g;

export function parseMentions(text: string): Mention[] {
  const out: Mention[] = [];
  for (const m of text.matchAll(MENTION)) {
    const raw = `@${m[2]}`;
    if (m[3] !== undefined) out.push({ kind: 'project-file', raw, query: m[3] });
    else if (m[4] !== undefined) out.push({ kind: 'folder-summary', raw, query: m[4] });
    else out.push({ kind: m[2] === 'current' ? 'current-file' : (m[2] as MentionKind), raw });
  }
  return out;
}

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

export function stripMentions(text: string): string {
  return collapse(text.replace(MENTION, ' '));
}

const SKILL = /(^|\s)\$([A-Za-z0-9_-]+)/g;

export function parseSkillRefs(text: string): SkillRef[] {
  return [...text.matchAll(SKILL)].map((m) => ({ raw: `$${m[2]}`, name: m[2] }));
}

export function stripSkillRefs(text: string): string {
  return collapse(text.replace(SKILL, ' '));
}

export function cleanUserText(text: string): string {
  return collapse(stripSkillRefs(stripMentions(text)));
}

export function matchSkills(refs: SkillRef[], skills: readonly AiPromptAsset[]): AiPromptAsset[] {
  const byName = new Map<string, AiPromptAsset>();
  for (const s of skills) byName.set(s.name.toLowerCase(), s);
  return refs.flatMap((r) => byName.get(r.name.toLowerCase()) ?? []);
}

export function skillItem(skill: AiPromptAsset): AiContextItem {
  return { id: `skill:${skill.id}`, kind: 'manual-note', label: `Skill: ${skill.name}`, path: skill.path, content: skill.content };
}

export function parseSlashCommand(text: string): SlashCommand | null {
  const m = /^\/([a-z-]+)(?:$|\s([\s\S]*)$)/.exec(text.replace(/^\s+/, ''));
  if (!m || !(SLASH_COMMAND_IDS as readonly string[]).includes(m[1])) return null;
  return { id: m[1] as SlashCommandId, raw: `/${m[1]}`, rest: m[2] ?? '' };
}

export function commandInstruction(command: SlashCommand | null): string | null {
  return (command && INSTRUCTIONS[command.id]) ?? null;
}

/** Project tree entries in pre-order whose path or name holds the query, any case. */
function* matchingEntries(nodes: readonly TreeNode[], query: string): Generator<TreeNode> {
  const q = query.toLowerCase();
  if (!q) return;
  for (const node of walk(nodes)) if (node.path.toLowerCase().includes(q) || node.name.toLowerCase().includes(q)) yield node;
}

export function* walk(nodes: readonly TreeNode[]): Generator<TreeNode> {
  for (const node of nodes) {
    yield node;
    if (node.children) yield* walk(node.children);
  }
}

export async function projectFileItem(query: string, tree: readonly TreeNode[] = projectStore.files): Promise<AiContextItem | null> {
  let entry: TreeNode | undefined;
  for (const node of matchingEntries(tree, query))
    if (!node.is_dir && isSupportedFile(node.path)) {
      entry = node;
      break;
    }
  if (!entry) return null;
  const read = await commands.readFile(entry.path);
  if (read.status !== 'ok') return null;
  const { content, truncated } = truncateForContext(read.data, PROJECT_FILE_LIMIT);
  return { id: `file:${entry.path}`, kind: 'project-file', label: `File: ${entry.name}`, path: entry.path, content, truncated };
}

export async function folderSummaryItem(query: string, tree: readonly TreeNode[] = projectStore.files): Promise<AiContextItem | null> {
  let folder: TreeNode | undefined;
  for (const node of matchingEntries(tree, query))
    if (node.is_dir) {
      folder = node;
      break;
    }
  if (!folder) return null;
  const prefix = folder.path.endsWith('/') ? folder.path : `${folder.path}/`;
  const lines: string[] = [];
  for (const node of walk(tree)) {
    if (lines.length >= FOLDER_SUMMARY_FILES) break;
    if (node.is_dir || !node.path.startsWith(prefix) || !isSupportedFile(node.path)) continue;
    lines.push(`- ${node.path.slice(prefix.length)} (${node.size ?? 0} bytes)`);
  }
  return {
    id: `folder:${folder.path}`,
    kind: 'folder-summary',
    label: `Folder: ${folder.name}`,
    path: folder.path,
    content: lines.length > 0 ? lines.join('\n') : '(No loaded supported files in this folder.)',
  };
}

export async function resolveMentions(text: string): Promise<AiContextItem[]> {
  const items: (AiContextItem | null)[] = [];
  for (const m of parseMentions(text)) {
    if (m.kind === 'selection') items.push(selectionItem());
    else if (m.kind === 'current-file') items.push(currentFileItem());
    else if (m.kind === 'outline') items.push(outlineItem());
    else if (m.kind === 'project-file') items.push(await projectFileItem(m.query ?? ''));
    else items.push(await folderSummaryItem(m.query ?? ''));
  }
  return dedupeContext(items.filter((i): i is AiContextItem => i !== null));
}

export function dedupeContext<T extends { id: string; kind: string; path?: string }>(items: readonly T[]): T[] {
  const seen = new Set<string>();
  return items.filter((item) => {
    const key = `${item.kind}:${item.path ?? item.id}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export interface ContextBundle {
  userText: string;
  items: AiContextItem[];
  estimatedChars: number;
}

export function applyContextBudget(userText: string, items: readonly AiContextItem[], budget = CONTEXT_BUDGET): ContextBundle {
  let used = userText.length;
  const kept: AiContextItem[] = [];
  for (const item of dedupeContext(items)) {
    const room = Math.max(0, budget - used);
    if (room === 0) break;
    const cut = truncateForContext(item.content, room);
    const truncated = item.truncated === true || cut.truncated;
    kept.push({ ...item, content: cut.content, ...(truncated ? { truncated: true } : {}) });
    used += cut.content.length;
  }
  return { userText, items: kept, estimatedChars: used };
}

export function renderOutboundText(bundle: ContextBundle): string {
  if (bundle.items.length === 0) return bundle.userText;
  const blocks = bundle.items.map((item, i) => {
    const lines = [`## Context ${i + 1}: ${item.label}`, `Kind: ${item.kind}`];
    if (item.path) lines.push(`Path: ${item.path}`);
    if (item.truncated) lines.push('Note: content was truncated.');
    lines.push('', item.content);
    return lines.join('\n');
  });
  return `${blocks.join('\n\n')}\n\n## User request\n${bundle.userText}`;
}

export function toOutboundAttachment(item: AiContextItem): AiAttachment {
  let kind: AiAttachmentKind;
  if (item.kind === 'manual-note') kind = item.id === 'memory' ? 'memory' : 'skill';
  else kind = item.kind;
  return {
    id: item.id,
    kind,
    label: item.label,
    ...(item.path !== undefined ? { path: item.path } : {}),
    content: item.content,
    source: sourceOf(kind),
    mode: modeOf(kind),
    estimatedChars: item.content.length,
    truncated: item.truncated ?? false,
  };
}

function sourceOf(kind: AiAttachmentKind): AiAttachment['source'] {
  if (kind === 'selection' || kind === 'current-file' || kind === 'outline' || kind === 'open-tab') return 'editor';
  if (kind === 'memory' || kind === 'skill' || kind === 'command') return 'ai-assets';
  if (kind === 'session') return 'session';
  return 'project';
}

function modeOf(kind: AiAttachmentKind): AiAttachment['mode'] {
  if (kind === 'outline' || kind === 'folder-summary') return 'outline';
  if (kind === 'memory' || kind === 'session') return 'summary';
  if (kind === 'selection' || kind === 'open-tab') return 'excerpt';
  return 'full';
}

export function toContextItem(a: AiAttachment): AiContextItem {
  // "open-tab" has no item kind of its own; it travels under its own name all the same.
  const kind =
    a.kind === 'memory' || a.kind === 'skill' || a.kind === 'command' || a.kind === 'session'
      ? 'manual-note'
      : (a.kind as AiContextKind);
  return {
    id: a.id,
    kind,
    label: a.label,
    ...(a.path !== undefined ? { path: a.path } : {}),
    content: a.content,
    ...(a.truncated ? { truncated: true } : {}),
  };
}

export function buildOutboundMessage(
  text: string,
  attachments: readonly AiAttachment[],
  budget = CONTEXT_BUDGET,
): { visibleText: string; outboundText: string; attachments: AiAttachment[]; estimatedChars: number } {
  const visibleText = text.trim();
  const bundle = applyContextBudget(visibleText, dedupeContext(attachments).map(toContextItem), budget);
  return {
    visibleText,
    outboundText: bundle.items.length > 0 ? renderOutboundText(bundle) : visibleText,
    attachments: bundle.items.map(toOutboundAttachment),
    estimatedChars: bundle.estimatedChars,
  };
}
