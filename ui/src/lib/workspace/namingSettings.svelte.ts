// The window's `newFileNaming`: the effective new-file template with its validating setter,
// and the folder new files go to. The settings store connects here as the source of the
// new-file section; until it does, the window keeps the built-in defaults and its own
// changes in memory. The placeholder engine ({date}, {project}…) connects the same way.
import type { ResolvedNewFile } from '../bindings';
import { connectRenameRules } from './naming';
import {
  isPlaceholderName,
  matchesTemplateUntitled,
  renamePlaceholderFromTitle,
  renameTemplateUntitled,
  followTitleChange,
} from './namingRename';
import { nextNewFileName, parseTemplate } from './namingSeries';

/** What naming needs of the settings store; the store itself fits it. */
export interface NewFileSettingsSource {
  readonly effective: { readonly new_file: ResolvedNewFile };
  writeNewFile(patch: Partial<ResolvedNewFile>): Promise<void>;
  recordLastUsedDir(dir: string): Promise<void>;
  setDefaultDir(dir: string | null): Promise<void>;
  resolveNewFileDir(fallback: string): string;
}

export interface PlaceholderContextOptions {
  activeFilePath?: string | null;
  projectDir?: string | null;
  now?: Date;
}

export interface PlaceholderEngine {
  buildPlaceholderContext(options: PlaceholderContextOptions): unknown;
  expandPlaceholders(text: string, context: unknown): string;
}

export const DEFAULT_NEW_FILE: Readonly<ResolvedNewFile> = Object.freeze({
  template: '第{N}章-{title}',
  detect_from_folder: true,
  auto_rename_from_h1: true,
  default_dir: null,
  last_used_dir: null,
});

const present = (dir: string | null | undefined): dir is string => typeof dir === 'string' && dir !== '';

/** The folder new files go to: the default folder when set, else the last one used, else `fallback`. */
export function newFileDir(section: ResolvedNewFile, fallback: string): string {
  if (present(section.default_dir)) return section.default_dir;
  if (present(section.last_used_dir)) return section.last_used_dir;
  return fallback;
}

/** The last used folder is recorded only while no default folder is set, and only when it changes. */
export function recordsLastUsedDir(section: ResolvedNewFile, dir: string): boolean {
  return !present(section.default_dir) && section.last_used_dir !== dir;
}

class InMemoryNewFileSettings implements NewFileSettingsSource {
  effective = $state({ new_file: { ...DEFAULT_NEW_FILE } as ResolvedNewFile });

  async writeNewFile(patch: Partial<ResolvedNewFile>): Promise<void> {
    const next = { ...this.effective.new_file };
    for (const key of ['template', 'detect_from_folder', 'auto_rename_from_h1'] as const) {
      if (patch[key] !== undefined && patch[key] !== null) (next as Record<string, unknown>)[key] = patch[key];
    }
    if ('default_dir' in patch) next.default_dir = patch.default_dir ?? null;
    if ('last_used_dir' in patch) next.last_used_dir = patch.last_used_dir ?? null;
    this.effective.new_file = next;
  }
  async recordLastUsedDir(dir: string): Promise<void> {
    if (recordsLastUsedDir(this.effective.new_file, dir)) await this.writeNewFile({ last_used_dir: dir });
  }
  async setDefaultDir(dir: string | null): Promise<void> {
    await this.writeNewFile({ default_dir: dir });
  }
  resolveNewFileDir(fallback: string): string {
    return newFileDir(this.effective.new_file, fallback);
  }
}

// Without the engine, placeholders stay as typed, so templates holding them do not parse.
const literalPlaceholders: PlaceholderEngine = {
  buildPlaceholderContext: () => null,
  expandPlaceholders: (text) => text,
};

let source = $state.raw<NewFileSettingsSource>(new InMemoryNewFileSettings());
let placeholders: PlaceholderEngine = literalPlaceholders;

export const newFileSettings = {
  get source(): NewFileSettingsSource {
    return source;
  },
  connect(next: NewFileSettingsSource): void {
    source = next;
  },
  /** Back to the built-in defaults; for a fresh window state. */
  reset(): void {
    source = new InMemoryNewFileSettings();
  },
};

export function connectPlaceholderEngine(engine: PlaceholderEngine | null): void {
  placeholders = engine ?? literalPlaceholders;
}

/** The text with {date}, {filename}, {project}… filled for the given file and folder. */
export function expandTemplate(text: string, options: PlaceholderContextOptions): string {
  return placeholders.expandPlaceholders(text, placeholders.buildPlaceholderContext({ now: new Date(), ...options }));
}

/** The first three names the template gives in an empty folder, or "" when it is invalid. */
export function templatePreview(text: string, projectDir: string | null): string {
  const template = parseTemplate(expandTemplate(text, { activeFilePath: null, projectDir }));
  if (template === null) return '';
  const names: string[] = [];
  try {
    for (let i = 0; i < 3; i++) names.push(nextNewFileName(names, template));
  } catch {
    return '';
  }
  return names.join(', ');
}

export const newFileNaming = {
  get template(): string {
    return source.effective.new_file.template;
  },
  get detectFromFolder(): boolean {
    return source.effective.new_file.detect_from_folder;
  },
  get autoRenameFromH1(): boolean {
    return source.effective.new_file.auto_rename_from_h1;
  },
  /** Stores the template as typed; throws "Invalid template: …" when it cannot number files. */
  setTemplate(text: string): void {
    if (parseTemplate(expandTemplate(text, { activeFilePath: null, projectDir: null })) === null) {
      throw new Error(`Invalid template: ${text}`);
    }
    void source.writeNewFile({ template: text });
  },
  setDetectFromFolder(value: boolean): void {
    void source.writeNewFile({ detect_from_folder: value });
  },
  setAutoRenameFromH1(value: boolean): void {
    void source.writeNewFile({ auto_rename_from_h1: value });
  },
};

connectRenameRules({
  template: () => newFileNaming.template,
  isPlaceholderName,
  matchesTemplateUntitled,
  renamePlaceholderFromTitle,
  renameTemplateUntitled,
  followTitleChange,
});
