// The composer's menus and the rules both AI panels follow when driving it: when the slash
// and mention menus show, what they offer, and what picking an item does to the text.
import type { AiPromptAsset } from '../bindings';
import type { TreeNode } from '../projects';
import { dedupeContext, isSupportedFile, toOutboundAttachment, type AiAttachment } from './context';

export const slashMenuEntries: { id: string; hint: string }[] = [
  { id: 'rewrite', hint: 'rewrite selected or attached prose' },
  { id: 'summarize', hint: 'summarize attached context' },
  { id: 'continue', hint: 'continue in the same voice' },
  { id: 'translate', hint: 'translate literary prose' },
  { id: 'line-edit', hint: 'line edit with concrete changes' },
  { id: 'brainstorm', hint: 'generate story options' },
  { id: 'compact', hint: 'compress conversation' },
  { id: 'clear', hint: 'reset current session' },
  { id: 'save', hint: 'save transcript to project' },
  { id: 'plan', hint: 'switch agent to plan mode' },
  { id: 'act', hint: 'switch agent to act mode' },
];

export const mentionTokens: { token: string; label: string; hint: string }[] = [
  { token: '@selection', label: '@selection', hint: 'selected editor text' },
  { token: '@current', label: '@current', hint: 'current file contents' },
  { token: '@outline', label: '@outline', hint: 'current file heading outline' },
  { token: '@file:', label: '@file:path', hint: 'attach first matching file' },
  { token: '@folder:', label: '@folder:path', hint: 'attach folder summary' },
];

export interface MentionMenuItem {
  token: string;
  label: string;
  hint: string;
  attachment?: AiAttachment;
}

export const MENU_LIMIT = 8;

export function filterSlashCommands(query: string): { id: string; label: string; hint: string }[] {
  const q = query.toLowerCase();
  return slashMenuEntries.map((e) => ({ ...e, label: `/${e.id}` })).filter((e) => e.label.includes(q));
}

export function rankMentionCandidates(candidates: readonly AiAttachment[], query: string): AiAttachment[] {
  const q = query.trim().toLowerCase().replace(/^@/, '');
  const list = dedupeContext(candidates);
  if (q === '') return list;
  const score = (c: AiAttachment): number => {
    const label = c.label.toLowerCase();
    const path = (c.path ?? '').toLowerCase();
    if (label.startsWith(q)) return 0;
    if (label.includes(q)) return 1;
    if (path.startsWith(q)) return 2;
    if (path.includes(q)) return 3;
    if (c.kind.toLowerCase().includes(q)) return 4;
    return -1;
  };
  return list
    .map((c, i) => ({ c, i, s: score(c) }))
    .filter((x) => x.s >= 0)
    .sort((a, b) => a.s - b.s || a.i - b.i)
    .map((x) => x.c);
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
  return [...fixed, ...ranked].slice(0, MENU_LIMIT);
}

// The slash menu shows while the command word is being typed.
export const commandVisible = (text: string) => /^\s*\/[a-z-]*$/.test(text);
export const commandQuery = (text: string) => (text.trim().startsWith('/') ? text.trim().slice(1) : '');

const TRAILING_MENTION = /(^|\s)@(\S*)$/;
export const mentionVisible = (text: string) => TRAILING_MENTION.test(text);
export const mentionQuery = (text: string) => (TRAILING_MENTION.exec(text)?.[2] ?? '').toLowerCase();

export const textAfterCommandPick = (id: string) => `/${id} `;

// Picking a fixed token replaces the trailing "@" word by the token and a space.
export function textAfterTokenPick(text: string, token: string): string {
  return text.replace(/@\S*$/, `${token} `);
}

// Picking a candidate removes the trailing "@" word, keeping the white space before it.
export function textAfterCandidatePick(text: string): string {
  return text.replace(/@\S*$/, '').replace(/^\s+/, '');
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

