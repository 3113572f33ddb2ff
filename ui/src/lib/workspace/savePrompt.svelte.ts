// The save-prompt queue: questions about unsaved tabs are shown one at a time, in the
// order asked, and each asker receives only its own answer. The window's close guard asks
// here; so does anything else that is about to drop unsaved tabs.
import type { SaveAnswer } from '../shell';

export type { SaveAnswer };

export interface SaveQuestion {
  fileNames: string;
  saveLabel: string;
}

interface Request extends SaveQuestion {
  resolve: (answer: SaveAnswer) => void;
}

export class SavePrompt {
  /** The question on screen, or null. */
  pending = $state<SaveQuestion | null>(null);
  #queue: Request[] = [];

  ask = (fileNames: string, saveLabel: string): Promise<SaveAnswer> =>
    new Promise((resolve) => {
      this.#queue.push({ fileNames, saveLabel, resolve });
      if (this.#queue.length === 1) this.pending = { fileNames, saveLabel };
    });

  answer = (choice: SaveAnswer): void => {
    const first = this.#queue.shift();
    if (!first) return;
    const next = this.#queue[0];
    this.pending = next ? { fileNames: next.fileNames, saveLabel: next.saveLabel } : null;
    first.resolve(choice);
  };
}

export const savePrompt = new SavePrompt();
