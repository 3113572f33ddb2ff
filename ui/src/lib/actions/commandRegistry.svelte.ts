// The window's named actions: every user-facing action that the native menu, a shortcut, the
// palette, the editor's context menu or the share menu can reach by id. Entries are kept in
// registration order and never removed; `execute` drops a repeat of one id within 50 ms so a
// menu click and its shortcut arriving together run the action once.
import { i18n } from '../i18n';

export interface CommandEntry {
  id: string;
  label: string;
  secondaryLabel?: string;
  /** Worked out each time it is shown; takes precedence over `secondaryLabel`. */
  secondaryLabelFn?: () => string | undefined;
  shortcut?: string;
  handler: () => unknown;
}

export interface CommandSpec {
  id: string;
  labelKey?: string;
  label?: string;
  shortcut?: string;
  handler: () => unknown;
}

export const REPEAT_INTERVAL_MS = 50;

/** The secondary label shown beside an entry, if any. */
export function secondaryLabelOf(entry: CommandEntry): string | undefined {
  if (entry.secondaryLabelFn) {
    const text = entry.secondaryLabelFn();
    return text && text !== entry.label ? text : undefined;
  }
  return entry.secondaryLabel;
}

export class CommandRegistry {
  commands = $state<CommandEntry[]>([]);
  readonly lastExecuted = new Map<string, number>();
  readonly #now: () => number;

  constructor(now: () => number = () => Date.now()) {
    this.#now = now;
  }

  /** The first registration of an id wins; later ones change nothing. */
  register = (entry: CommandEntry): void => {
    if (this.commands.some((c) => c.id === entry.id)) return;
    this.commands.push(entry);
  };

  /** Runs the entry of `id` unless the same id ran less than 50 ms ago. */
  execute = (id: string): void => {
    const now = this.#now();
    const last = this.lastExecuted.get(id);
    if (last !== undefined && now - last < REPEAT_INTERVAL_MS) return;
    this.lastExecuted.set(id, now);
    // Handlers' results (and rejections) are not the registry's business; a synchronous
    // throw reaches the caller.
    this.commands.find((c) => c.id === id)?.handler();
  };

  /** Entries whose label or secondary label holds the query, blanks kept as typed. */
  search = (query: string): CommandEntry[] => {
    if (query.trim() === '') return [...this.commands];
    const q = query.toLowerCase();
    return this.commands.filter(
      (c) => c.label.toLowerCase().includes(q) || (secondaryLabelOf(c)?.toLowerCase().includes(q) ?? false),
    );
  };

  /** Registers one command from its specification, translating its label now. */
  registerSpec = (spec: CommandSpec): void => {
    if (spec.labelKey) {
      const key = spec.labelKey;
      const label = i18n.t(key);
      this.register({
        id: spec.id,
        label,
        shortcut: spec.shortcut,
        handler: spec.handler,
        secondaryLabelFn: () => {
          const other = i18n.locale === 'zh-CN' ? 'en' : 'zh-CN';
          const text = i18n.tIn(other, key);
          return text !== label && text !== key ? text : undefined;
        },
      });
      return;
    }
    this.register({ id: spec.id, label: spec.label ?? spec.id, shortcut: spec.shortcut, handler: spec.handler });
  };
}

export const commandRegistry = new CommandRegistry();
