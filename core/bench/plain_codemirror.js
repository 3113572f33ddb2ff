// The reference editor for the typing figure: CodeMirror 6 as it comes, once with no
// extensions at all and once with only its stock Markdown language. Bundled by
// typing_bench.mjs from the front end's own packages and run inside the app's page, so
// both editors share one web view, one process and one frame clock.
import { markdown } from '@codemirror/lang-markdown';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

const views = new Map();

// A full-window layer above the app; only the one being typed into is shown.
function open(name, text, withMarkdown) {
  close(name);
  const host = document.createElement('div');
  host.dataset.testid = `plain-editor-${name}`;
  host.style.cssText = 'position:fixed;inset:0;z-index:10001;background:#fff;overflow:hidden;display:none';
  document.body.append(host);
  const view = new EditorView({
    state: EditorState.create({ doc: text, extensions: withMarkdown ? [markdown()] : [] }),
    parent: host,
  });
  view.dom.style.height = '100%';
  views.set(name, { host, view });
}

function show(name) {
  for (const [n, { host }] of views) host.style.display = n === name ? 'block' : 'none';
  const entry = views.get(name);
  if (!entry) return;
  entry.view.requestMeasure();
  entry.view.dispatch({ selection: { anchor: entry.view.state.doc.length } });
  entry.view.focus();
}

function hideAll() {
  for (const { host } of views.values()) host.style.display = 'none';
}

function close(name) {
  const entry = views.get(name);
  if (!entry) return;
  entry.view.destroy();
  entry.host.remove();
  views.delete(name);
}

window.__plainCodeMirror = { open, show, hideAll, close };
