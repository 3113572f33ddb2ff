// The view settings the project tree follows (sort order, hidden files, name wrapping,
// font size). They belong to the settings store, which connects here and then answers with
// the open folder's effective settings; until it does, this window keeps the built-in
// defaults and its own changes in memory.
import type { ResolvedView } from '../bindings';
import { DEFAULT_SORT_MODE } from './sortOrder';

export interface ViewSettingsSource {
  readonly view: ResolvedView;
  /** Loads the effective settings of a folder, or the global ones for null. */
  load(dirPath: string | null): Promise<void>;
  /** Writes the given view fields where the settings of the open folder live. */
  writeView(patch: Partial<ResolvedView>): Promise<void>;
}

export const DEFAULT_VIEW: Readonly<ResolvedView> = Object.freeze({
  sort_mode: DEFAULT_SORT_MODE,
  show_hidden_files: false,
  wrap_file_names: false,
  sidebar_font_size: 14,
});

class InMemoryViewSettings implements ViewSettingsSource {
  view = $state<ResolvedView>({ ...DEFAULT_VIEW });
  async load(): Promise<void> {}
  async writeView(patch: Partial<ResolvedView>): Promise<void> {
    this.view = { ...this.view, ...patch };
  }
}

let source = $state.raw<ViewSettingsSource>(new InMemoryViewSettings());

export const viewSettings = {
  get source(): ViewSettingsSource {
    return source;
  },
  connect(next: ViewSettingsSource): void {
    source = next;
  },
  /** Back to the built-in defaults; for a fresh window state. */
  reset(): void {
    source = new InMemoryViewSettings();
  },
};
