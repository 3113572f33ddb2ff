// The composer's two menus and how a panel's text drives them: which menu shows for the
// text typed so far, what it offers, and what picking an item does to the text.
import type { AiPromptAsset } from '../bindings';
import type { TreeNode } from '../projects';
import { dedupeContext, isSupportedFile, toOutboundAttachment, type AiAttachment } from './context';

export interface SlashMenuEntry {
  id: string;
  label: string;
  hint: string;
}

export const slashMenuEntries: readonly SlashMenuEntry[] = Object.freeze(
  (
    [
      ['rewrite', 'rewrite selected or attached prose'],
      ['summarize', 'summarize attached context'],
      ['continue', 'continue in the same voice'],
      ['translate', 'translate literary prose'],
      ['line-edit', 'line edit with concrete changes'],
      ['brainstorm', 'generate story options'],
      ['compact', 'compress conversation'],
      ['clear', 'reset current session'],
      ['save', 'save transcript to project'],
      ['plan', 'switch agent to plan mode'],
      ['act', 'switch agent to act mode'],
    ] as const
  ).map(([id, hint]) => ({ id, label: `/${id}`, hint })),
);

export interface MentionMenuItem {
  token: string;
  label: string;
  hint: string;
  attachment?: AiAttachment;
}

export const mentionTokens: readonly MentionMenuItem[] = Object.freeze([
  { token: '@selection', label: '@selection', hint: 'selected editor text' },
  { token: '@current', label: '@current', hint: 'current file contents' },
  { token: '@outline', label: '@outline', hint: 'current file heading outline' },
  { token: '@file:', label: '@file:path', hint: 'attach first matching file' },
  { token: '@folder:', label: '@folder:path', hint: 'attach folder summary' },
]);

export const MENU_MAX_ITEMS = 8;

export function filterSlashCommands(query: string): SlashMenuEntry[] {
  const q = query.toLowerCase();
  return slashMenuEntries.filter((e) => e.label.includes(q));
}

export function rankMentionCandidates(candidates: readonly AiAttachment[], query: string): AiAttachment[] {
  let q = query.trim().toLowerCase();
  if (q.startsWith('@')) q = q.slice(1);
  const unique = dedupeContext(candidates);
  if (!q) return unique;
  const scored: { c: AiAttachment; score: number; i: number }[] = [];
  unique.forEach((c, i) => {
    const label = c.label.toLowerCase();
    const path = (c.path ?? '').toLowerCase();
    let score = -1;
    if (label.startsWith(q)) score = 0;
    else if (label.includes(q)) score = 1;
    else if (path.startsWith(q)) score = 2;
    else if (path.includes(q)) score = 3;
    else if (c.kind.toLowerCase().includes(q)) score = 4;
    if (score >= 0) scored.push({ c, score, i });
  });
  return scored.sort((a, b) => a.score - b.score || a.i - b.i).map((s) => s.c);
}

export function mentionMenuItems(query: string, candidates: readonly AiAttachment[]): MentionMenuItem[] {
  const q = query.toLowerCase();
  const fixed = mentionTokens.filter((t) => `${t.label} ${t.hint}`.toLowerCase().includes(q));
  const ranked = rankMentionCandidates(candidates, query).map((c) => ({
    token: `@${c.id}`,
    label: c.label,
    hint: c.path ?? c.kind,
    attachment: c,
  }));
  return [...fixed, ...ranked].slice(0, MENU_MAX_ITEMS);
}

const COMMAND_WORD = /^\s*\/[a-z-]*$/;
const TRAILING_MENTION = /(^|\s)@(\S*)$/;

export function commandVisible(text: string): boolean {
  return COMMAND_WORD.test(text);
}

export function commandQuery(text: string): string {
  const t = text.trim();
  return t.startsWith('/') ? t.slice(1) : '';
}

export function mentionVisible(text: string): boolean {
  return TRAILING_MENTION.test(text);
}

export function mentionQuery(text: string): string {
  return TRAILING_MENTION.exec(text)?.[2].toLowerCase() ?? '';
}

/** The text after picking a command. */
export function textAfterCommand(id: string): string {
  return `/${id} `;
}

/** The text after picking a mention: a candidate removes the typed "@" word, a token replaces it. */
export function textAfterMention(text: string, token: string, attachment?: AiAttachment): string {
  const m = TRAILING_MENTION.exec(text);
  const head = m ? text.slice(0, m.index + m[1].length) : text;
  if (attachment) return head.replace(/^\s+/, '');
  return `${head}${token} `;
}

/** Adds an attachment unless one with its id is there. */
export function withAttachment(list: readonly AiAttachment[], a: AiAttachment): AiAttachment[] {
  return list.some((x) => x.id === a.id) ? [...list] : [...list, a];
}

export type ComposerKey = { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; isComposing: boolean; keyCode?: number };
/** What a key in the composer's box does; "default" leaves it to the box. */
export type ComposerKeyAction = 'default' | 'next' | 'prev' | 'pick' | 'send' | 'stop' | 'nothing';

export function composerKeyAction(e: ComposerKey, menuShown: boolean, busy: boolean, canSend: boolean): ComposerKeyAction {
  // Keys that finish an input-method composition belong to the input method (keyCode 229 in WebKit).
  if (e.isComposing || e.keyCode === 229) return 'default';
  const mod = e.ctrlKey || e.metaKey;
  if (menuShown) {
    if (e.key === 'ArrowDown') return 'next';
    if (e.key === 'ArrowUp') return 'prev';
    if ((e.key === 'Tab' && !e.shiftKey) || (e.key === 'Enter' && !mod && !e.shiftKey)) return 'pick';
  }
  if (e.key === 'Enter' && mod) return busy ? 'stop' : canSend ? 'send' : 'nothing';
  return 'default';
}

/** The highlight after Arrow Down or Up, wrapping around. */
export function moveHighlight(index: number, step: 1 | -1, count: number): number {
  if (count === 0) return 0;
  return (((index + step) % count) + count) % count;
}

interface SessionLike {
  id: string;
  title: string;
}

// What a panel offers in the mention menu: the project's supported files, the skills, and
// the sessions that have something in them, rendered as text by `sessionText`.
export function mentionCandidates<S extends SessionLike>(
  files: readonly TreeNode[],
  skills: readonly AiPromptAsset[],
  sessions: readonly S[],
  sessionText: (s: S) => string | null,
): AiAttachment[] {
  const out: AiAttachment[] = [];
  const walk = (nodes: readonly TreeNode[]) => {
    for (const n of nodes) {
      if (!n.is_dir && isSupportedFile(n.path))
        out.push({
          id: `file:${n.path}`,
          kind: 'project-file',
          label: n.name,
          path: n.path,
          source: 'project',
          mode: 'full',
          content: '',
          estimatedChars: n.size ?? 0,
          truncated: false,
        });
      if (n.children) walk(n.children);
    }
  };
  walk(files);
  for (const skill of skills)
    out.push(
      toOutboundAttachment({
        id: `${skill.kind}:${skill.id}`,
        kind: 'manual-note',
        label: `${skill.kind === 'command' ? 'Command' : 'Skill'}: ${skill.name}`,
        path: skill.path,
        content: skill.content,
      }),
    );
  for (const s of sessions) {
    const content = sessionText(s);
    if (content === null) continue;
    out.push({
      id: `session:${s.id}`,
      kind: 'session',
      label: `Session: ${s.title}`,
      source: 'session',
      mode: 'summary',
      content,
      estimatedChars: s.title.length,
      truncated: false,
    });
  }
  return out;
}

