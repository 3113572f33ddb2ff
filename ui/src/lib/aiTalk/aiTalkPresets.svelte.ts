// The window's `aiTalkPresets`: the user's prompt presets and the hidden built-ins, each
// written to local storage at every change.
import {
  findPreset,
  HIDDEN_BUILTINS_KEY,
  isBuiltinPresetId,
  newPresetId,
  parseHiddenBuiltins,
  parseUserPresets,
  USER_PRESETS_KEY,
  visiblePresets,
  type PresetInput,
  type PromptPreset,
} from './presets';

type PresetStorage = Pick<Storage, 'getItem' | 'setItem'>;

function read(storage: PresetStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export class AiTalkPresetsStore {
  userPresets = $state<PromptPreset[]>([]);
  hiddenBuiltins = $state<string[]>([]);
  readonly all = $derived(visiblePresets(this.userPresets, this.hiddenBuiltins));

  constructor(
    private storage: PresetStorage | null = globalThis.localStorage ?? null,
    private makeId: () => string = () => newPresetId(),
  ) {
    this.userPresets = parseUserPresets(read(storage, USER_PRESETS_KEY));
    this.hiddenBuiltins = parseHiddenBuiltins(read(storage, HIDDEN_BUILTINS_KEY));
  }

  #write(key: string, value: unknown): void {
    try {
      this.storage?.setItem(key, JSON.stringify(value));
    } catch {
      // A full storage keeps the lists in memory.
    }
  }

  #setUser(presets: PromptPreset[]): void {
    this.userPresets = presets;
    this.#write(USER_PRESETS_KEY, presets);
  }

  #setHidden(ids: string[]): void {
    this.hiddenBuiltins = ids;
    this.#write(HIDDEN_BUILTINS_KEY, ids);
  }

  get(id: string | null | undefined): PromptPreset | undefined {
    return findPreset(this.userPresets, id);
  }

  create(preset: PresetInput): string {
    const id = this.makeId();
    this.#setUser([...this.userPresets, { ...preset, id, builtin: false }]);
    return id;
  }

  /** Replaces the given fields of a user preset; `undefined` clears an optional one. */
  update(id: string, changes: Partial<PresetInput>): void {
    if (isBuiltinPresetId(id)) return;
    this.#setUser(
      this.userPresets.map((p) => {
        if (p.id !== id) return p;
        const next: PromptPreset = { ...p, ...changes, id, builtin: false };
        for (const key of ['icon', 'temperature', 'model'] as const) if (next[key] === undefined) delete next[key];
        return next;
      }),
    );
  }

  /** A built-in is hidden, a user preset removed. */
  delete(id: string): void {
    if (isBuiltinPresetId(id)) {
      if (!this.hiddenBuiltins.includes(id)) this.#setHidden([...this.hiddenBuiltins, id]);
      return;
    }
    this.#setUser(this.userPresets.filter((p) => p.id !== id));
  }

  restoreBuiltin(id: string): void {
    this.#setHidden(this.hiddenBuiltins.filter((h) => h !== id));
  }
}

let instance: AiTalkPresetsStore | null = null;
/** The window's one preset store, made on first use. */
export function aiTalkPresets(): AiTalkPresetsStore {
  instance ??= new AiTalkPresetsStore();
  return instance;
}
