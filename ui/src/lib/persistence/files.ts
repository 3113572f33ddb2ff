// The project's copies of the AI panels' sessions, prompt assets and memory: thin calls
// over the AI file commands. They go through the shell's invoke directly, so a refused
// command rejects with its text.
import type { AiPromptAssets, AiSessionFile, AiSessionKind } from '../bindings';
import { invoke } from '../ipc';

export function listSessionFiles(projectDir: string, kind: AiSessionKind): Promise<AiSessionFile[]> {
  return invoke<AiSessionFile[]>('list_ai_sessions', { projectDir, kind });
}

export function readSessionFile(projectDir: string, kind: AiSessionKind, id: string): Promise<string | null> {
  return invoke<string | null>('read_ai_session', { projectDir, kind, id });
}

export async function writeSessionFile(projectDir: string, kind: AiSessionKind, id: string, session: object): Promise<void> {
  await invoke('write_ai_session', { projectDir, kind, id, bodyJson: JSON.stringify(session) });
}

export async function deleteSessionFile(projectDir: string, kind: AiSessionKind, id: string): Promise<void> {
  await invoke('delete_ai_session', { projectDir, kind, id });
}

export function listPromptAssets(projectDir: string): Promise<AiPromptAssets> {
  return invoke<AiPromptAssets>('list_ai_prompt_assets', { projectDir });
}

export async function writeProjectMemory(projectDir: string, body: string): Promise<void> {
  await invoke('write_ai_memory', { projectDir, body });
}
