// Helpers for the editor's tests: real states and views in jsdom, and the syntax tree
// flattened to names and texts.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { markdownSupport } from './extensions';

/** A state with the full Markdown language; "|" marks where the cursor goes and is removed. */
export function mdState(text: string, extensions: Extension[] = []): EditorState {
  const cursor = text.indexOf('|');
  const doc = cursor >= 0 ? text.slice(0, cursor) + text.slice(cursor + 1) : text;
  const state = EditorState.create({
    doc,
    selection: cursor >= 0 ? EditorSelection.cursor(cursor) : undefined,
    extensions: [markdownSupport(), ...extensions],
  });
  return settled(state);
}

/** The state with its parse finished: a loaded machine may not finish it in the state's own
 *  time slice, and the empty update carries the finished tree into the state. */
export function settled(state: EditorState): EditorState {
  ensureSyntaxTree(state, state.doc.length, 10000);
  return state.update({}).state;
}

/** Every node of the tree as "Name:text", in document order. */
export function nodes(state: EditorState, name?: string): string[] {
  const out: string[] = [];
  syntaxTree(state).iterate({
    enter(n) {
      if (!name || n.name === name) out.push(`${n.name}:${state.sliceDoc(n.from, n.to)}`);
    },
  });
  return out;
}

export function mountView(state: EditorState): EditorView {
  const parent = document.createElement('div');
  document.body.append(parent);
  return new EditorView({ state, parent });
}

export type ShellAnswers = Record<string, (args: Record<string, unknown>) => unknown>;

/** Answers the shell's channel the way the core would: each command by its handler, a thrown
 *  value as the command's error, an unknown command as refused. Returns the calls seen. */
export function fakeShell(answers: ShellAnswers): { cmd: string; args: Record<string, unknown> }[] {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  window.webkit = {
    messageHandlers: {
      quillory: {
        postMessage: async (m: string) => {
          const { cmd, args } = JSON.parse(m) as { cmd: string; args: Record<string, unknown> };
          calls.push({ cmd, args });
          if (!(cmd in answers)) return JSON.stringify({ err: `Command ${cmd} not found` });
          try {
            return JSON.stringify({ ok: answers[cmd](args) ?? null });
          } catch (e) {
            return JSON.stringify({ err: e });
          }
        },
      },
    },
  };
  return calls;
}
