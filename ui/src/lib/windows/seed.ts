// The window seed: what a new window is to open, carried in its page's URL fragment and
// consumed once on the window's first frame.
export interface WindowSeed {
  project?: string | null;
  file?: string | null;
  line?: number | null;
  col?: number | null;
}

export interface ReadSeed {
  project?: string;
  file?: string;
  line?: number;
}

/** The query in the order project, file, line, col; empty texts and positions below 1 are left out. */
export function seedQuery(seed: WindowSeed): string {
  const query = new URLSearchParams();
  if (seed.project) query.set('project', seed.project);
  if (seed.file) query.set('file', seed.file);
  if (seed.line && seed.line > 0) query.set('line', String(seed.line));
  if (seed.col && seed.col > 0) query.set('col', String(seed.col));
  return query.toString();
}

export function seedPage(seed: WindowSeed): string {
  const query = seedQuery(seed);
  return query ? `index.html#${query}` : 'index.html';
}

/** The leading decimal digits, kept only when they make a number above 0. */
export function positiveLine(text: string | null): number | undefined {
  const digits = /^\d+/.exec(text ?? '')?.[0];
  const n = digits ? Number(digits) : 0;
  return n > 0 ? n : undefined;
}

export function readSeed(fragment: string): ReadSeed {
  const query = new URLSearchParams(fragment.startsWith('#') ? fragment.slice(1) : fragment);
  const seed: ReadSeed = {};
  const project = query.get('project');
  const file = query.get('file');
  const line = positiveLine(query.get('line'));
  if (project !== null) seed.project = project;
  if (file !== null) seed.file = file;
  if (line !== undefined) seed.line = line;
  return seed;
}

export interface SeedOpeners {
  openProject: (dir: string) => Promise<unknown>;
  openFile: (path: string, line?: number) => Promise<unknown>;
}

/** Opens what the page's seed names, project first, then drops the fragment so a reload opens nothing again. */
export async function consumeWindowSeed(
  open: SeedOpeners,
  location: Pick<Location, 'hash' | 'pathname' | 'search'> = window.location,
  history: Pick<History, 'replaceState'> = window.history,
): Promise<void> {
  const fragment = location.hash.replace(/^#/, '');
  if (fragment === '') return;
  const seed = readSeed(fragment);
  if (seed.project === undefined && seed.file === undefined) return;
  try {
    if (seed.project !== undefined) await open.openProject(seed.project);
    if (seed.file !== undefined) await open.openFile(seed.file, seed.line);
  } finally {
    history.replaceState(null, '', location.pathname + location.search);
  }
}
