// Whether an input method is composing text. The preview groups keep their decorations
// still while it is, so that the composed text does not jump under the user's eyes.
import { StateEffect, StateField, type EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

export const setComposing = StateEffect.define<boolean>();

export const compositionFlag = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setComposing)) value = e.value;
    return value;
  },
});

/** The end is reported a little late: the input method's last text arrives after the event. */
const COMPOSITION_END_DELAY_MS = 20;

export function isComposing(state: EditorState): boolean {
  return state.field(compositionFlag, false) ?? false;
}

export const compositionHandlers = EditorView.domEventHandlers({
  compositionstart(_e, view) {
    view.dispatch({ effects: setComposing.of(true) });
    return false;
  },
  compositionend(_e, view) {
    setTimeout(() => {
      try {
        view.dispatch({ effects: setComposing.of(false) });
      } catch {
        // The view was torn down in the meantime; nothing is left to redraw.
      }
    }, COMPOSITION_END_DELAY_MS);
    return false;
  },
});

/** The composition flag with its two input handlers, as the extension set places them. */
export const composition = [compositionFlag, compositionHandlers];
