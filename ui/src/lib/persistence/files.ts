// The project's AI files as the panels reach them: these calls go to the shell directly, so
// a command's error rejects with its text as a plain string.
import type { AiPromptAssets, AiSessionFile, AiSessionKind } from '../bindings';
import { invoke } from '../ipc';

export const listSessionFiles = (projectDir: string, kind: AiSessionKind) =>
  invoke<AiSessionFile[]>('list_ai_sessions', { projectDir, kind });
export const readSessionFile = (projectDir: string, kind: AiSessionKind, id: string) =>
  invoke<string | null>('read_ai_session', { projectDir, kind, id });
export const writeSessionFile = (projectDir: string, kind: AiSessionKind, id: string, session: unknown) =>
  invoke<null>('write_ai_session', { projectDir, kind, id, bodyJson: JSON.stringify(session) }).then(() => undefined);
export const deleteSessionFile = (projectDir: string, kind: AiSessionKind, id: string) =>
  invoke<null>('delete_ai_session', { projectDir, kind, id }).then(() => undefined);
export const listPromptAssets = (projectDir: string) => invoke<AiPromptAssets>('list_ai_prompt_assets', { projectDir });
export const writeProjectMemory = (projectDir: string, body: string) =>
  invoke<null>('write_ai_memory', { projectDir, body }).then(() => undefined);
