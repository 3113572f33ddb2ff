// The window's chat sessions, shown by the chat panel as tabs: each chat's messages and
// which chat is active, mirrored into local storage on every change.

export type AiTalkRole = 'user' | 'assistant' | 'system';
export type SuggestionDecision = 'accepted' | 'rejected' | 'conflict';

export interface AiTalkMessage {
  role: AiTalkRole;
  content: string;
  suggestionStatus?: Record<string, SuggestionDecision>;
}

export interface AiTalkSession {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messages: AiTalkMessage[];
  presetId?: string;
}

export const SESSIONS_KEY = 'quillory:ai-talk:sessions:v1';
export const ACTIVE_KEY = 'quillory:ai-talk:active-session:v1';
export const LEGACY_KEY = 'quillory:ai-talk:history:v1';
export const MAX_SESSIONS = 50;
export const MAX_TITLE = 40;
export const DEFAULT_TITLE = 'New chat';

export function newSessionId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `s-${Date.now().toString(36)}-${Math.floor(Math.random() * 1e9).toString(36)}`;
}

export function deriveTitle(messages: readonly AiTalkMessage[]): string {
  const first = messages.find((m) => m.role === 'user');
  if (!first) return DEFAULT_TITLE;
  const line = first.content.trim().split('\n')[0];
  if (line === '') return DEFAULT_TITLE;
  return line.length > MAX_TITLE ? `${line.slice(0, MAX_TITLE - 1)}…` : line;
}

type Store = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function parseArray(text: string | null): unknown[] {
  if (text === null) return [];
  try {
    const v: unknown = JSON.parse(text);
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

export class AiTalkSessions {
  sessions = $state<AiTalkSession[]>([]);
  activeId = $state<string | null>(null);

  constructor(private storage: Store | null) {
    const stored = this.#read(SESSIONS_KEY);
    if (stored !== null) this.sessions = parseArray(stored) as AiTalkSession[];
    else {
      const legacy = parseArray(this.#read(LEGACY_KEY)) as AiTalkMessage[];
      if (legacy.length > 0) {
        const now = Date.now();
        this.sessions = [{ id: newSessionId(), title: deriveTitle(legacy), createdAt: now, updatedAt: now, messages: legacy }];
        this.#writeList();
        try {
          this.storage?.removeItem(LEGACY_KEY);
        } catch {
          // The migrated copy is written; a legacy key left behind is read no more.
        }
      }
    }
    const active = this.#read(ACTIVE_KEY);
    if (active !== null && this.sessions.some((s) => s.id === active)) this.activeId = active;
    else {
      this.activeId = this.sessions[0]?.id ?? null;
      if (this.activeId) this.#writeActive();
    }
  }

  get active(): AiTalkSession | null {
    return this.sessions.find((s) => s.id === this.activeId) ?? null;
  }

  snapshot(): { sessions: AiTalkSession[]; activeId: string | null } {
    return { sessions: this.sessions, activeId: this.activeId };
  }

  create(presetId?: string): string {
    const now = Date.now();
    const session: AiTalkSession = {
      id: newSessionId(),
      title: DEFAULT_TITLE,
      createdAt: now,
      updatedAt: now,
      messages: [],
      ...(presetId ? { presetId } : {}),
    };
    this.sessions = [session, ...this.sessions].slice(0, MAX_SESSIONS);
    this.activeId = session.id;
    this.#writeList();
    this.#writeActive();
    return session.id;
  }

  ensureOne(presetId?: string): string {
    return this.active ? this.active.id : this.create(presetId);
  }

  setActive(id: string): void {
    if (!this.sessions.some((s) => s.id === id)) return;
    this.activeId = id;
    this.#writeActive();
  }

  rename(id: string, title: string): void {
    const t = title.trim().slice(0, MAX_TITLE);
    this.#patch(id, (s) => ({ ...s, title: t === '' ? 'Untitled' : t }));
  }

  delete(id: string): void {
    if (!this.sessions.some((s) => s.id === id)) return;
    this.sessions = this.sessions.filter((s) => s.id !== id);
    this.#writeList();
    if (this.activeId === id) {
      this.activeId = this.sessions[0]?.id ?? null;
      this.#writeActive();
    }
  }

  updateMessages(id: string, messages: AiTalkMessage[]): void {
    this.#patch(id, (s) => ({
      ...s,
      messages,
      title: s.title === DEFAULT_TITLE || s.title === 'Untitled' ? deriveTitle(messages) : s.title,
    }));
  }

  setPreset(id: string, presetId?: string | null): void {
    this.#patch(id, (s) => {
      const next = { ...s };
      if (presetId) next.presetId = presetId;
      else delete next.presetId;
      return next;
    });
  }

  clearMessages(id: string): void {
    this.#patch(id, (s) => ({ ...s, messages: [], title: DEFAULT_TITLE }));
  }

  replaceAll(sessions: AiTalkSession[], activeId: string | null): void {
    this.sessions = sessions;
    this.activeId = activeId !== null && sessions.some((s) => s.id === activeId) ? activeId : (sessions[0]?.id ?? null);
    this.#writeList();
    this.#writeActive();
  }

  compactActive(text: string): void {
    if (this.activeId) this.#patch(this.activeId, (s) => ({ ...s, messages: [{ role: 'system', content: text }] }));
  }

  activateNext(): void {
    this.#cycle(1);
  }
  activatePrev(): void {
    this.#cycle(-1);
  }

  #cycle(step: 1 | -1): void {
    const n = this.sessions.length;
    if (n < 2) return;
    const i = this.sessions.findIndex((s) => s.id === this.activeId);
    this.setActive(this.sessions[(((i + step) % n) + n) % n].id);
  }

  #patch(id: string, change: (s: AiTalkSession) => AiTalkSession): void {
    let changed = false;
    this.sessions = this.sessions.map((s) => {
      if (s.id !== id) return s;
      changed = true;
      return { ...change(s), updatedAt: Date.now() };
    });
    if (changed) this.#writeList();
  }

  #read(key: string): string | null {
    try {
      return this.storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }
  #writeList(): void {
    try {
      this.storage?.setItem(SESSIONS_KEY, JSON.stringify(this.sessions));
    } catch {
      // A full storage keeps the list in memory.
    }
  }
  #writeActive(): void {
    try {
      if (this.activeId) this.storage?.setItem(ACTIVE_KEY, this.activeId);
      else this.storage?.removeItem(ACTIVE_KEY);
    } catch {
      // As above.
    }
  }
}
