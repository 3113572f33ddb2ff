// What the canvas's node components ask of the board that shows them: storing an edited
// text, label or colour, and opening a linked note.
import { getContext, setContext } from 'svelte';

export interface CanvasActions {
  setData(id: string, patch: { text?: string; label?: string; color?: string }): void;
  openNote(path: string): void;
  readNote(path: string): Promise<string | null>;
}

const KEY = Symbol('canvas-actions');

export const provideCanvasActions = (actions: CanvasActions): void => void setContext(KEY, actions);
export const canvasActions = (): CanvasActions => getContext<CanvasActions>(KEY);
