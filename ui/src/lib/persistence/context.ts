// What the AI panels attach to a request: @-mentions of the editor and the project tree,
// $-skill references, slash commands, a character budget over it all, and the text that
// finally goes out. Lengths count UTF-16 units, as the page's strings do.
import type { AiPromptAsset } from '../bindings';
import { commands } from '../bindings';
import { projectStore, type TreeNode } from '../projects';
import { editorViews, tabsStore } from '../workspace';

export interface AiContextItem {
  id: string;
  kind: string;
  label: string;
  path?: string;
  content: string;
  truncated?: boolean;
}

export interface AiAttachment {
  id: string;
  kind: string;
  label: string;
  path?: string;
  content: string;
  source: string;
  mode: string;
  estimatedChars: number;
  truncated: boolean;
}

export type MentionKind = 'selection' | 'current-file' | 'outline' | 'project-file' | 'folder-summary';
export interface Mention {
  kind: MentionKind;
  raw: string;
  query?: string;
}
export interface SlashCommand {
  id: string;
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

export const SLASH_COMMANDS = [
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

const INSTRUCTIONS: Record<string, string> = {
  rewrite: 'Rewrite the attached text according to the user instruction. Return polished prose and avoid commentary unless asked.',
  summarize: 'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.',
  continue: 'Continue the attached prose in the same voice and point of view. Return only continuation text.',
  translate: 'Translate the attached material faithfully while preserving literary tone and rhythm.',
  'line-edit': 'Line edit the attached prose for clarity, rhythm, diction, and continuity. Prefer concrete edits.',
  brainstorm: 'Generate distinct creative options. Favor concrete story choices over abstract advice.',
};

export const builtinSkills: AiPromptAsset[] = [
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
];

export function truncateForContext(text: string, limit: number): { content: string; truncated: boolean } {
  if (text.length <= limit) return { content: text, truncated: false };
  return { content: `${text.slice(0, limit)}\n\n[...truncated ${text.length - limit} chars...]`, truncated: true };
}

export function fileExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot).toLowerCase();
}

export const isSupportedFile = (path: string) => SUPPORTED_EXTENSIONS.includes(fileExtension(path));

const lastSegment = (path: string) => path.slice(path.lastIndexOf('/') + 1);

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
  const view = editorViews.liveView(tab.id);
  const content = editorViews.liveText(tab.id) ?? tab.content ?? '';
  const selection = view?.selection?.() ?? null;
  const from = selection?.from ?? tab.cursorPosition ?? 0;
  const to = selection?.to ?? tab.cursorPosition ?? 0;
  return { path: tab.filePath || undefined, content, from, to, text: content.slice(Math.min(from, to), Math.max(from, to)) };
}

export function selectionItem(): AiContextItem | null {
  const snap = activeEditorSnapshot();
  if (!snap || snap.text.trim() === '') return null;
  const { content, truncated } = truncateForContext(snap.text, SELECTION_LIMIT);
  const item: AiContextItem = { id: 'selection', kind: 'selection', label: `Selection (${snap.text.length} chars)`, content, truncated };
  if (snap.path) item.path = snap.path;
  return item;
}

export function currentFileItem(): AiContextItem | null {
  const snap = activeEditorSnapshot();
  if (!snap || snap.content.trim() === '') return null;
  const { content, truncated } = truncateForContext(snap.content, CURRENT_FILE_LIMIT);
  const item: AiContextItem = {
    id: `current:${snap.path ?? 'untitled'}`,
    kind: 'current-file',
    label: snap.path ? `Current file: ${lastSegment(snap.path)}` : 'Current file',
    content,
    truncated,
  };
  if (snap.path) item.path = snap.path;
  return item;
}

export function outlineOf(content: string): string | null {
  const lines: string[] = [];
  for (const line of content.split('\n')) {
    const m = /^(#{1,6})\s+(\S.*)$/.exec(line);
    if (m) lines.push(`${'  '.repeat(m[1].length - 1)}- ${m[2].trim()}`);
  }
  return lines.length ? lines.join('\n') : null;
}

export function outlineItem(): AiContextItem | null {
  const snap = activeEditorSnapshot();
  if (!snap || snap.content.trim() === '') return null;
  const content = outlineOf(snap.content);
  if (content === null) return null;
  const item: AiContextItem = { id: `outline:${snap.path ?? 'untitled'}`, kind: 'outline', label: 'Current outline', content };
  if (snap.path) item.path = snap.path;
  return item;
}

const MENTION = /(^|\s)@(selection|current|outline|file:\S+|folder:\S+)/g;
const MENTION_KINDS: Record<string, MentionKind> = { selection: 'selection', current: 'current-file', outline: 'outline' };

export function parseMentions(text: string): Mention[] {
  const out: Mention[] = [];
  for (const m of text.matchAll(MENTION)) {
    const word = m[2];
    const raw = `@${word}`;
    if (word.startsWith('file:')) out.push({ kind: 'project-file', raw, query: word.slice(5) });
    else if (word.startsWith('folder:')) out.push({ kind: 'folder-summary', raw, query: word.slice(7) });
    else out.push({ kind: MENTION_KINDS[word], raw });
  }
  return out;
}

const squash = (text: string) => text.replace(/\s+/g, ' ').trim();

export function stripMentions(text: string): string {
  return squash(text.replace(MENTION, ' '));
}

const SKILL = /(^|\s)\$([A-Za-z0-9_-]+)/g;

export function parseSkillRefs(text: string): SkillRef[] {
  return [...text.matchAll(SKILL)].map((m) => ({ raw: `$${m[2]}`, name: m[2] }));
}

export function stripSkillRefs(text: string): string {
  return squash(text.replace(SKILL, ' '));
}

export function matchSkills(refs: SkillRef[], skills: AiPromptAsset[]): AiPromptAsset[] {
  const byName = new Map<string, AiPromptAsset>();
  for (const skill of skills) byName.set(skill.name.toLowerCase(), skill);
  return refs.map((r) => byName.get(r.name.toLowerCase())).filter((s): s is AiPromptAsset => s !== undefined);
}

export function cleanUserText(text: string): string {
  return squash(stripSkillRefs(stripMentions(text)));
}

export function parseSlashCommand(text: string): SlashCommand | null {
  const m = /^\/([a-z-]+)(?:\s([\s\S]*))?$/.exec(text.replace(/^\s+/, ''));
  if (!m || !(SLASH_COMMANDS as readonly string[]).includes(m[1])) return null;
  return { id: m[1], raw: `/${m[1]}`, rest: m[2] ?? '' };
}

export function commandInstruction(command: SlashCommand | null): string | null {
  return (command && INSTRUCTIONS[command.id]) ?? null;
}

// Pre-order walk of the tree the front end holds; folders never loaded are not searched.
function* walk(nodes: readonly TreeNode[]): Generator<TreeNode> {
  for (const node of nodes) {
    yield node;
    if (node.children) yield* walk(node.children);
  }
}

function findEntry(query: string, wanted: (n: TreeNode) => boolean): TreeNode | null {
  const q = query.toLowerCase();
  if (q === '') return null;
  for (const node of walk(projectStore.files))
    if ((node.path.toLowerCase().includes(q) || node.name.toLowerCase().includes(q)) && wanted(node)) return node;
  return null;
}

export async function projectFileItem(query: string): Promise<AiContextItem | null> {
  const entry = findEntry(query, (n) => !n.is_dir && isSupportedFile(n.path));
  if (!entry) return null;
  const read = await commands.readFile(entry.path);
  if (read.status !== 'ok') return null;
  const { content, truncated } = truncateForContext(read.data, PROJECT_FILE_LIMIT);
  return { id: `file:${entry.path}`, kind: 'project-file', label: `File: ${entry.name}`, path: entry.path, content, truncated };
}

export async function folderSummaryItem(query: string): Promise<AiContextItem | null> {
  const folder = findEntry(query, (n) => n.is_dir);
  if (!folder) return null;
  const prefix = folder.path.endsWith('/') ? folder.path : `${folder.path}/`;
  const lines: string[] = [];
  for (const node of walk(projectStore.files)) {
    if (lines.length >= FOLDER_SUMMARY_FILES) break;
    if (!node.is_dir && node.path.startsWith(prefix) && isSupportedFile(node.path))
      lines.push(`- ${node.path.slice(prefix.length)} (${node.size ?? 0} bytes)`);
  }
  return {
    id: `folder:${folder.path}`,
    kind: 'folder-summary',
    label: `Folder: ${folder.name}`,
    path: folder.path,
    content: lines.length ? lines.join('\n') : '(No loaded supported files in this folder.)',
  };
}

export async function resolveMentions(text: string): Promise<AiContextItem[]> {
  const items: (AiContextItem | null)[] = [];
  for (const mention of parseMentions(text)) {
    if (mention.kind === 'selection') items.push(selectionItem());
    else if (mention.kind === 'current-file') items.push(currentFileItem());
    else if (mention.kind === 'outline') items.push(outlineItem());
    else if (mention.kind === 'project-file') items.push(await projectFileItem(mention.query!));
    else items.push(await folderSummaryItem(mention.query!));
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
    kept.push({ ...item, content: cut.content, truncated: item.truncated === true || cut.truncated });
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

const EDITOR_KINDS = new Set(['selection', 'current-file', 'outline', 'open-tab']);

export function toOutboundAttachment(item: AiContextItem): AiAttachment {
  const kind = item.kind === 'manual-note' ? (item.id === 'memory' ? 'memory' : 'skill') : item.kind;
  const source = EDITOR_KINDS.has(kind)
    ? 'editor'
    : ['memory', 'skill', 'command'].includes(kind)
      ? 'ai-assets'
      : kind === 'session'
        ? 'session'
        : 'project';
  const mode =
    kind === 'outline' || kind === 'folder-summary'
      ? 'outline'
      : kind === 'memory' || kind === 'session'
        ? 'summary'
        : kind === 'selection' || kind === 'open-tab'
          ? 'excerpt'
          : 'full';
  const out: AiAttachment = {
    id: item.id,
    kind,
    label: item.label,
    content: item.content,
    source,
    mode,
    estimatedChars: item.content.length,
    truncated: item.truncated === true,
  };
  if (item.path !== undefined) out.path = item.path;
  return out;
}

export function toContextItem(a: AiAttachment): AiContextItem {
  const kind = ['memory', 'skill', 'command', 'session'].includes(a.kind) ? 'manual-note' : a.kind;
  const item: AiContextItem = { id: a.id, kind, label: a.label, content: a.content };
  if (a.path !== undefined) item.path = a.path;
  if (a.truncated) item.truncated = true;
  return item;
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
    outboundText: bundle.items.length ? renderOutboundText(bundle) : visibleText,
    attachments: bundle.items.map(toOutboundAttachment),
    estimatedChars: bundle.estimatedChars,
  };
}
