// The load and save protocol that ties a panel's session store to the open project: at
// opening, the project's skills, memory and saved sessions come in (or the store's
// sessions go out to a project that has none); at each save point every session is
// written again.
import type { AiPromptAsset, AiPromptAssets, AiSessionFile, AiSessionKind } from '../bindings';
import { toOutboundAttachment, builtinSkills, type AiAttachment } from './context';
import * as files from './files';

export interface SessionFiles {
  listSessionFiles(projectDir: string, kind: AiSessionKind): Promise<AiSessionFile[]>;
  readSessionFile(projectDir: string, kind: AiSessionKind, id: string): Promise<string | null>;
  writeSessionFile(projectDir: string, kind: AiSessionKind, id: string, session: unknown): Promise<void>;
  listPromptAssets(projectDir: string): Promise<AiPromptAssets>;
}

export interface SessionStoreLike<S extends { id: string }> {
  sessions: S[];
  activeId: string | null;
  replaceAll(list: S[], activeId: string | null): void;
}

export interface LoadTarget {
  setSkills(skills: AiPromptAsset[]): void;
  attach(attachment: AiAttachment): void;
}

export async function saveAllSessions<S extends { id: string }>(
  projectDir: string | null,
  kind: AiSessionKind,
  store: SessionStoreLike<S>,
  api: Pick<SessionFiles, 'writeSessionFile'> = files,
): Promise<void> {
  if (!projectDir) return;
  // A failed write is left for the next save point, which writes every session again.
  await Promise.all(store.sessions.map((s) => api.writeSessionFile(projectDir, kind, s.id, s).catch(() => {})));
}

export async function loadProjectAiAssets<S extends { id: string }>(
  projectDir: string,
  kind: AiSessionKind,
  store: SessionStoreLike<S>,
  target: LoadTarget,
  api: SessionFiles = files,
): Promise<void> {
  try {
    const assets = await api.listPromptAssets(projectDir);
    target.setSkills([...builtinSkills, ...assets.skills]);
    const memory = assets.memory;
    if (memory && memory.content !== '')
      target.attach(
        toOutboundAttachment({ id: 'memory', kind: 'manual-note', label: 'Project memory', path: memory.path, content: memory.content }),
      );
    const listed = await api.listSessionFiles(projectDir, kind);
    if (listed.length === 0) {
      if (store.sessions.length > 0) await saveAllSessions(projectDir, kind, store, api);
      return;
    }
    const loaded: S[] = [];
    for (const entry of listed) {
      const text = await api.readSessionFile(projectDir, kind, entry.id);
      if (text !== null) loaded.push(JSON.parse(text) as S);
    }
    if (loaded.length > 0) store.replaceAll(loaded, store.activeId);
  } catch (e) {
    console.warn(`[${kind === 'agent' ? 'ai-agent' : 'ai-talk'}] failed to load project AI assets`, e);
  }
}
