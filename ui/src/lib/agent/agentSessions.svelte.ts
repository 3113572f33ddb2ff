// The agent sessions the panel shows as tabs, with their turns and agent bookkeeping,
// kept in local storage on every change so they survive a restart.
import type { ApplyChangesCard } from './changeSets';

export type AgentCard = { kind: 'tool'; name: string; input?: unknown } | { kind: 'tool-result'; content: string } | ApplyChangesCard;
export interface UserTurn {
  role: 'user';
  text: string;
  displayText: string;
  attachments: { id: string; label: string; kind: string; path?: string }[];
}
export interface AssistantTurn {
  role: 'assistant';
  text: string;
  cards: AgentCard[];
  cost?: number;
}
export type AgentTurn = UserTurn | AssistantTurn;

export interface AgentSession {
  id: string;
  providerId: string;
  mode: 'act' | 'plan';
  title: string;
  createdAt: number;
  updatedAt: number;
  sessionUuid: string;
  turns: AgentTurn[];
  providerState: { claudeStarted?: boolean; forkedFrom?: string; [key: string]: unknown };
  totalCost?: number;
  interrupted?: boolean;
}

export const SESSIONS_KEY = 'quillory:ai-agent:sessions:v1';
export const ACTIVE_KEY = 'quillory:ai-agent:active-session:v1';
export const MAX_SESSIONS = 30;
export const DEFAULT_TITLE = 'New agent';
const MAX_TITLE = 40;

export function newAgentId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `s-${Date.now().toString(36)}-${Math.floor(Math.random() * 1e9).toString(36)}`;
}

function withDefaults(s: AgentSession): AgentSession {
  return { ...s, providerId: s.providerId ?? 'claude', mode: s.mode ?? 'act', providerState: s.providerState ?? {} };
}

export function deriveTitle(turns: AgentTurn[]): string {
  const first = turns.find((t): t is UserTurn => t.role === 'user');
  if (!first) return DEFAULT_TITLE;
  const line = (first.displayText || first.text || '').trim().split('\n')[0];
  const chars = [...line];
  const title = chars.length > MAX_TITLE ? chars.slice(0, MAX_TITLE - 1).join('') + '…' : line;
  return title === '' ? DEFAULT_TITLE : title;
}

export class AgentSessions {
  sessions = $state<AgentSession[]>([]);
  activeId = $state<string | null>(null);

  // Asks the core to stop a session's process; not waited for.
  constructor(
    private storage: Storage | null,
    private stopProcess: (sessionUuid: string) => void,
  ) {
    let list: AgentSession[] = [];
    try {
      const parsed: unknown = JSON.parse(storage?.getItem(SESSIONS_KEY) ?? '[]');
      if (Array.isArray(parsed)) list = parsed as AgentSession[];
    } catch {
      list = [];
    }
    this.sessions = list.map(withDefaults);
    const stored = this.read(ACTIVE_KEY);
    if (stored && this.sessions.some((s) => s.id === stored)) this.activeId = stored;
    else {
      this.activeId = this.sessions[0]?.id ?? null;
      if (this.activeId) this.writeActive();
    }
  }

  get active(): AgentSession | null {
    return this.sessions.find((s) => s.id === this.activeId) ?? null;
  }

  create(): string {
    const now = Date.now();
    const session: AgentSession = {
      id: newAgentId(),
      providerId: 'claude',
      mode: 'act',
      title: DEFAULT_TITLE,
      createdAt: now,
      updatedAt: now,
      sessionUuid: newAgentId(),
      turns: [],
      providerState: {},
    };
    return this.putFirst(session);
  }

  ensureOne(): string {
    return this.active ? this.active.id : this.create();
  }

  setActive(id: string): void {
    if (!this.sessions.some((s) => s.id === id)) return;
    this.activeId = id;
    this.writeActive();
  }

  setMode(id: string, mode: 'act' | 'plan'): void {
    this.patch(id, (s) => ({ ...s, mode }));
  }

  patchProviderState(id: string, patch: Record<string, unknown>): void {
    this.patch(id, (s) => ({ ...s, providerState: { ...(s.providerState ?? {}), ...patch } }));
  }

  markInterrupted(id: string): void {
    this.patch(id, (s) => ({ ...s, interrupted: true }));
  }

  updateTurns(id: string, turns: AgentTurn[], cost?: number | null): void {
    this.patch(id, (s) => {
      const next = { ...s, turns };
      if (s.title === DEFAULT_TITLE || s.title === 'Untitled') next.title = deriveTitle(turns);
      if (cost !== undefined && cost !== null) next.totalCost = (s.totalCost ?? 0) + cost;
      return next;
    });
  }

  clearTurns(id: string): void {
    const s = this.sessions.find((x) => x.id === id);
    if (!s) return;
    this.stopProcess(s.sessionUuid);
    this.patch(id, (x) => {
      const next: AgentSession = { ...x, turns: [], title: DEFAULT_TITLE, sessionUuid: newAgentId(), providerState: {} };
      delete next.totalCost;
      return next;
    });
  }

  // The active session's turns become one assistant turn holding `text`.
  compactActive(text: string): void {
    if (!this.activeId) return;
    this.patch(this.activeId, (s) => ({ ...s, turns: [{ role: 'assistant', text, cards: [] }] }));
  }

  // A copy of a session, whole or up to and including `lastTurnIndex`, made active. It
  // starts a new agent conversation: the agent does not know the copied turns.
  fork(id: string, lastTurnIndex?: number): string | null {
    const source = this.sessions.find((s) => s.id === id);
    if (!source) return null;
    const now = Date.now();
    const copy: AgentSession = {
      ...source,
      id: newAgentId(),
      sessionUuid: newAgentId(),
      title: `${source.title} fork`,
      createdAt: now,
      updatedAt: now,
      turns: lastTurnIndex === undefined ? [...source.turns] : source.turns.slice(0, lastTurnIndex + 1),
      interrupted: false,
      providerState: { forkedFrom: source.id },
    };
    delete copy.totalCost;
    return this.putFirst(copy);
  }

  private putFirst(session: AgentSession): string {
    const list = [session, ...this.sessions];
    // A session pushed out by the cap would otherwise keep its agent process running.
    for (const dropped of list.slice(MAX_SESSIONS)) this.stopProcess(dropped.sessionUuid);
    this.sessions = list.slice(0, MAX_SESSIONS);
    this.activeId = session.id;
    this.writeList();
    this.writeActive();
    return session.id;
  }

  rename(id: string, title: string): void {
    const cut = [...title.trim()].slice(0, MAX_TITLE).join('');
    this.patch(id, (s) => ({ ...s, title: cut === '' ? 'Untitled' : cut }));
  }

  // The whole list, as loaded from the project; keeps the active session when it is there.
  replaceAll(list: AgentSession[], activeId: string | null): void {
    this.sessions = list.map(withDefaults);
    this.activeId = activeId && this.sessions.some((s) => s.id === activeId) ? activeId : (this.sessions[0]?.id ?? null);
    this.writeList();
    this.writeActive();
  }

  delete(id: string): void {
    const s = this.sessions.find((x) => x.id === id);
    if (!s) return;
    this.stopProcess(s.sessionUuid);
    this.sessions = this.sessions.filter((x) => x.id !== id);
    this.writeList();
    if (this.activeId === id) {
      this.activeId = this.sessions[0]?.id ?? null;
      this.writeActive();
    }
  }

  private patch(id: string, change: (s: AgentSession) => AgentSession): void {
    let changed = false;
    this.sessions = this.sessions.map((s) => {
      if (s.id !== id) return s;
      changed = true;
      return { ...change(s), updatedAt: Date.now() };
    });
    if (changed) this.writeList();
  }

  private read(key: string): string | null {
    try {
      return this.storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }
  private writeList(): void {
    try {
      this.storage?.setItem(SESSIONS_KEY, JSON.stringify(this.sessions));
    } catch {
      // A full or refused storage loses only the local copy.
    }
  }
  private writeActive(): void {
    try {
      if (this.activeId) this.storage?.setItem(ACTIVE_KEY, this.activeId);
      else this.storage?.removeItem(ACTIVE_KEY);
    } catch {
      // As above.
    }
  }
}
