// The front end's half of the native menu: it keeps the menu's texts and its Open Recent
// list in step with this window's language and recent projects, and runs the menu's clicks
// ("menu-command" events, sent only to the window whose menu was clicked) as commands or
// opens the chosen recent project.
import { commands, type MenuLabels, type RecentEntry } from '../bindings';
import { i18n } from '../i18n';
import { holdUntilListened, listen as shellListen, type ShellEvent } from '../ipc';
import { commandRegistry } from './commandRegistry.svelte';

export const MENU_COMMAND_EVENT = 'menu-command';
// Clicks made before the bridge listens (the window still starting) run once it does.
holdUntilListened(MENU_COMMAND_EVENT);
const OPEN_RECENT_PREFIX = 'open-recent:';
const NO_RECENT = '__none__';
export const MENU_RECENT_LIMIT = 10;

/** Each menu text and the translation key it shows, in the order sent. */
export const MENU_LABEL_KEYS: ReadonlyArray<readonly [keyof MenuLabels, string]> = [
  ['file_menu', 'menu.file'],
  ['edit_menu', 'menu.edit'],
  ['view_menu', 'menu.view'],
  ['window_menu', 'menu.window'],
  ['help_menu', 'menu.help'],
  ['about_quillory', 'menu.aboutQuillory'],
  ['settings', 'command.openSettings'],
  ['new_file', 'command.newFile'],
  ['new_window', 'command.newWindow'],
  ['new_project', 'command.newProject'],
  ['open_directory', 'command.openDirectory'],
  ['open_recent', 'menu.openRecent'],
  ['no_recent', 'menu.noRecent'],
  ['switch_project', 'command.switchProject'],
  ['rename_file', 'command.renameFile'],
  ['move_file', 'command.moveFile'],
  ['save_as_template', 'command.saveCurrentAsTemplate'],
  ['export_project', 'command.exportProject'],
  ['close_tab', 'command.closeTab'],
  ['find_in_project', 'command.projectSearch'],
  ['go_to_line', 'command.goToLine'],
  ['bold', 'command.bold'],
  ['italic', 'command.italic'],
  ['strikethrough', 'command.strikethrough'],
  ['insert_link', 'command.insertLink'],
  ['inline_code', 'command.inlineCode'],
  ['toggle_heading', 'command.toggleHeading'],
  ['copy_rich_text', 'command.copyRichText'],
  ['copy_plain_text', 'command.copyPlainText'],
  ['simplified_to_traditional', 'command.simplifiedToTraditional'],
  ['traditional_to_simplified', 'command.traditionalToSimplified'],
  ['generate_pinyin', 'command.generatePinyin'],
  ['command_palette', 'command.commandPalette'],
  ['toggle_sidebar', 'command.toggleSidebar'],
  ['toggle_outline', 'command.toggleOutline'],
  ['toggle_zen', 'command.toggleZen'],
  ['toggle_draft', 'command.toggleDraft'],
  ['toggle_snapshot', 'command.toggleSnapshot'],
  ['toggle_stats', 'command.toggleStats'],
  ['toggle_template', 'command.toggleTemplate'],
  ['toggle_mindmap', 'command.toggleMindmap'],
  ['toggle_split', 'command.toggleSplit'],
  ['check_for_updates', 'command.checkForUpdates'],
];

export function menuLabels(translate: (key: string) => string = i18n.t): MenuLabels {
  return Object.fromEntries(MENU_LABEL_KEYS.map(([field, key]) => [field, translate(key)])) as MenuLabels;
}

export function recentEntries(list: readonly { name: string; path: string }[]): RecentEntry[] {
  return list.slice(0, MENU_RECENT_LIMIT).map(({ name, path }) => ({ name, path }));
}

type RefreshMenu = (labels: MenuLabels, recent: RecentEntry[]) => Promise<unknown>;

/**
 * Sends the menu's texts and recent list now and again whenever the language or the
 * shown part of the recent list changes. The answer is not looked at: a failed refresh
 * leaves the menu as it was. Answers the function that stops it.
 */
export function startMenuRefresh(
  getRecent: () => readonly { name: string; path: string }[],
  refresh: RefreshMenu = commands.refreshMenu,
): () => void {
  return $effect.root(() => {
    $effect(() => {
      // Reading the locale, the list's length and its first ten entries is what reruns this.
      const labels = menuLabels();
      const recent = recentEntries(getRecent());
      refresh(labels, recent).catch(() => {});
    });
  });
}

export interface MenuCommandActions {
  /** Opens the project in that folder, as the open-project flow does. */
  onOpenRecent: (path: string) => unknown;
  execute?: (id: string) => void;
}

/** One click of the menu: a recent project, else a command id (an unknown id does nothing). */
export function handleMenuCommand(payload: unknown, actions: MenuCommandActions): void {
  try {
    const text = payload as string;
    if (text.startsWith(OPEN_RECENT_PREFIX)) {
      const path = text.slice(OPEN_RECENT_PREFIX.length);
      if (path !== '' && path !== NO_RECENT) void actions.onOpenRecent(path);
      return;
    }
    (actions.execute ?? commandRegistry.execute)(text);
  } catch (e) {
    console.error('[menu-events] handler failed:', e);
  }
}

type Listen = (event: string, handler: (e: ShellEvent<unknown>) => void) => Promise<() => void>;

/**
 * Runs this window's menu clicks. Answers the function that removes the listener; it does
 * nothing until the registration has finished.
 */
export function listenMenuCommands(actions: MenuCommandActions, listen: Listen = shellListen): () => void {
  let remove: (() => void) | null = null;
  try {
    listen(MENU_COMMAND_EVENT, (e) => handleMenuCommand(e.payload, actions)).then(
      (unlisten) => (remove = unlisten),
      (e) => console.error('[menu-events] failed to register menu-command listener:', e),
    );
  } catch (e) {
    console.error('[menu-events] menu listener setup failed:', e);
  }
  return () => remove?.();
}
