// The window's side of the board save cycle: its tabs store and the file commands.
import { commands } from '../bindings';
import { tabsStore } from '../workspace';
import { BoardSave } from './boardSave';

export function windowBoardSave(): BoardSave {
  return new BoardSave(
    {
      markDirty: (id) => tabsStore.markDirty(id),
      updateContent: (id, text) => tabsStore.updateContent(id, text),
      markSaved: (id) => tabsStore.markSaved(id),
      pathOf: (id) => tabsStore.allTabs.find((tab) => tab.id === id)?.filePath || null,
    },
    {
      registerWriteIgnore: (path) => commands.registerWriteIgnore(path),
      writeFile: (path, content) => commands.writeFile(path, content),
    },
  );
}
