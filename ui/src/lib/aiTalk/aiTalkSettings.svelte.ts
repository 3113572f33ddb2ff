// The window's `aiTalkSettings`: the chat's settings record in local storage, with every
// API key kept only in the credential store (through the core) and blanked in storage.
import { commands } from '../bindings';
import {
  applyProviderPreset,
  applyUpdate,
  clearKeys,
  deleteProfile,
  loadSettings,
  mirror,
  renameProfile,
  saveAsNewProfile,
  SETTINGS_KEY,
  storedForm,
  withKeys,
  type AiTalkSettingsRecord,
} from './profiles';

export type KeyStore = {
  get(profileIds: string[]): Promise<Record<string, string>>;
  set(profileId: string, apiKey: string): Promise<boolean>;
};

const coreKeyStore: KeyStore = {
  async get(profileIds) {
    const r = await commands.getAiProfileKeys(profileIds);
    if (r.status === 'ok') return r.data ?? {};
    console.error('[ai-talk] reading API keys failed:', r.error);
    return {};
  },
  async set(profileId, apiKey) {
    const r = await commands.setAiProfileKey(profileId, apiKey);
    if (r.status === 'ok') return true;
    console.error('[ai-talk] keeping the API key failed:', r.error);
    return false;
  },
};

export class AiTalkSettingsStore {
  value = $state<AiTalkSettingsRecord>(loadSettings(null));
  /** Settles once the keys have been read from the credential store. */
  readonly ready: Promise<void>;
  // What the credential store holds for each profile, as far as this store knows.
  #stored: Record<string, string> = {};
  #keyWrites: Promise<void> = Promise.resolve();

  constructor(
    private storage: Pick<Storage, 'getItem' | 'setItem'> | null = globalThis.localStorage ?? null,
    private keys: KeyStore = coreKeyStore,
  ) {
    let text: string | null = null;
    try {
      text = storage?.getItem(SETTINGS_KEY) ?? null;
    } catch {
      text = null;
    }
    this.value = loadSettings(text);
    this.ready = this.#loadKeys();
  }

  async #loadKeys(): Promise<void> {
    const inClear = clearKeys(this.value);
    this.#stored = await this.keys.get(this.value.profiles.map((p) => p.id));
    this.value = withKeys(this.value, this.#stored);
    // Keys found in the clear move to the credential store and leave storage at once.
    if (Object.keys(inClear).length > 0) await this.#save();
  }

  #save(): Promise<void> {
    try {
      this.storage?.setItem(SETTINGS_KEY, JSON.stringify(storedForm(this.value)));
    } catch {
      // A full storage keeps the values in memory.
    }
    // The core may finish two writes in either order, so a key typed one keystroke at a
    // time is written one write after another, each with the value current at its turn.
    this.#keyWrites = this.#keyWrites.then(() => this.#writeKeys());
    return this.#keyWrites;
  }

  // A failed write leaves the key in memory only; later writes still run.
  async #setKey(id: string, key: string): Promise<boolean> {
    try {
      return await this.keys.set(id, key);
    } catch {
      return false;
    }
  }

  async #writeKeys(): Promise<void> {
    for (const p of this.value.profiles) {
      if ((this.#stored[p.id] ?? '') === p.apiKey) continue;
      const key = p.apiKey;
      if (await this.#setKey(p.id, key)) this.#stored[p.id] = key;
    }
  }

  update(changes: Partial<AiTalkSettingsRecord>): Promise<void> {
    this.value = applyUpdate(this.value, changes);
    return this.#save();
  }

  async saveAsNewProfile(label?: string): Promise<string> {
    this.value = saveAsNewProfile(this.value, label);
    await this.#save();
    return this.value.activeProfileId;
  }

  renameProfile(id: string, label: string): Promise<void> {
    this.value = renameProfile(this.value, id, label);
    return this.#save();
  }

  async deleteProfile(id: string): Promise<void> {
    const before = this.value;
    this.value = deleteProfile(before, id);
    if (this.value === before) return;
    await this.#save();
    this.#keyWrites = this.#keyWrites.then(async () => {
      if (await this.#setKey(id, '')) delete this.#stored[id];
    });
    await this.#keyWrites;
  }

  applyProviderPreset(id: string): Promise<void> {
    this.value = mirror(applyProviderPreset(this.value, id));
    return this.#save();
  }
}

let instance: AiTalkSettingsStore | null = null;
/** The window's one store, made on first use. */
export function aiTalkSettings(): AiTalkSettingsStore {
  instance ??= new AiTalkSettingsStore();
  return instance;
}
