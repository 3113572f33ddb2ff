// What the agent panel does: starts or reuses a session's agent process, sends messages,
// folds the agent's output into the conversation, stops runs, switches between plan and
// act, and applies or rejects proposed changes.
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import { commands } from '../bindings';
import { projectStore } from '../projects';
import type { AgentSession, AgentTurn } from './agentSessions.svelte';
import { loadAgentSettings } from './agentSettings';
import { acceptFiles, rejectAll, rejectFile, type ApplyChangesCard, type FileAccess } from './changeSets';
import {
  buildClaudeUserLine,
  killClaudeCli,
  listenClaudeStream,
  parseClaudeStreamLine,
  sendClaudeLine,
  spawnClaudeCli,
  type ClaudeStreamEvent,
} from './protocol';
import { applyAgentEvent } from './reply';
import { aiAgentSessions as store } from './store';

const files: FileAccess = {
  async read(path) {
    const r = await commands.readFile(path);
    return r.status === 'ok' ? { ok: true, text: r.data } : { ok: false };
  },
  async write(path, text) {
    const r = await commands.writeFile(path, text);
    return r.status === 'ok' ? { ok: true } : { ok: false, error: r.error };
  },
};

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export class AgentPanelController {
  live = new SvelteMap<string, () => void>();
  spawning = new SvelteSet<string>();
  banner = $state<string | null>(null);
  composer = $state('');

  get store() {
    return store;
  }

  isLive(session: AgentSession | null): boolean {
    return !!session && this.live.has(session.sessionUuid);
  }

  private find(id: string): AgentSession | undefined {
    return store.sessions.find((s) => s.id === id);
  }

  private forget(sessionUuid: string): void {
    const off = this.live.get(sessionUuid);
    this.live.delete(sessionUuid);
    try {
      off?.();
    } catch {
      // Already gone.
    }
  }

  async ensureAgentProcess(id: string): Promise<string | null> {
    const session = this.find(id);
    if (!session) return null;
    if (this.live.has(session.sessionUuid)) return session.sessionUuid;
    if (this.spawning.has(id)) {
      while (this.spawning.has(id) && !this.live.has(session.sessionUuid)) await sleep(50);
      return this.live.has(session.sessionUuid) ? session.sessionUuid : null;
    }
    this.spawning.add(id);
    try {
      const settings = loadAgentSettings();
      const project = projectStore.dirPath;
      await spawnClaudeCli({
        sessionUuid: session.sessionUuid,
        cwd: project,
        cliPath: settings.cliPath,
        systemPrompt: settings.systemPrompt,
        model: settings.model,
        permissionMode: session.mode === 'plan' ? 'plan' : settings.permissionMode,
        addDirs: settings.attachProjectRoot && project ? [project] : [],
        resume: session.providerState?.claudeStarted === true,
      });
      const off = await listenClaudeStream(session.sessionUuid, (e) => this.handleEvent(id, e));
      this.live.set(session.sessionUuid, off);
      return session.sessionUuid;
    } finally {
      this.spawning.delete(id);
    }
  }

  async send(): Promise<void> {
    const text = this.composer.trim();
    if (!text) return;
    this.banner = null;
    this.composer = '';
    const id = store.ensureOne();
    const trimmed = text.toLowerCase();
    if (trimmed === '/plan' || trimmed === '/act') return this.switchMode(trimmed === '/plan' ? 'plan' : 'act');
    const session = this.find(id)!;
    store.updateTurns(id, [...session.turns, { role: 'user', text, displayText: text, attachments: [] }]);
    try {
      const uuid = await this.ensureAgentProcess(id);
      if (!uuid) throw new Error('Failed to spawn Claude CLI');
      try {
        await sendClaudeLine(uuid, buildClaudeUserLine(text));
      } catch (e) {
        if (!errorText(e).includes('Unknown claude session')) throw e;
        this.forget(uuid);
        const again = await this.ensureAgentProcess(id);
        if (!again) throw e;
        await sendClaudeLine(again, buildClaudeUserLine(text));
      }
    } catch (e) {
      this.banner = errorText(e);
    }
  }

  handleEvent(id: string, event: ClaudeStreamEvent): void {
    const session = this.find(id);
    if (event.kind === 'stderr-line') {
      if (event.data.trim()) this.banner = event.data.trim();
      return;
    }
    if (event.kind === 'error') {
      this.banner = event.message;
      return;
    }
    if (event.kind === 'exit') {
      if (session) this.forget(session.sessionUuid);
      return;
    }
    const parsed = parseClaudeStreamLine(event.data);
    if (!parsed || !session) return;
    const update = applyAgentEvent(session.turns, parsed, id);
    if (update.started && !session.providerState?.claudeStarted) store.patchProviderState(id, { claudeStarted: true });
    if (update.turns !== session.turns) store.updateTurns(id, update.turns, update.cost);
  }

  async stop(): Promise<void> {
    const session = store.active;
    if (!session) return;
    this.forget(session.sessionUuid);
    await killClaudeCli(session.sessionUuid).catch(() => {});
    store.markInterrupted(session.id);
  }

  async switchMode(mode: 'act' | 'plan'): Promise<void> {
    const session = store.active;
    if (!session) return;
    this.forget(session.sessionUuid);
    await killClaudeCli(session.sessionUuid).catch(() => {});
    store.setMode(session.id, mode);
  }

  private async changeCard(changeSetId: string, change: (card: ApplyChangesCard) => Promise<ApplyChangesCard> | ApplyChangesCard) {
    const session = store.active;
    if (!session) return;
    const turns: AgentTurn[] = [];
    for (const turn of session.turns) {
      if (turn.role !== 'assistant') {
        turns.push(turn);
        continue;
      }
      const cards = [];
      for (const card of turn.cards)
        cards.push(card.kind === 'apply-changes' && card.changeSet.id === changeSetId ? await change(card) : card);
      turns.push({ ...turn, cards });
    }
    store.updateTurns(session.id, turns);
  }

  acceptFile = (id: string, index: number) => this.changeCard(id, (c) => acceptFiles(c, index, projectStore.dirPath, files));
  acceptAll = (id: string) => this.changeCard(id, (c) => acceptFiles(c, null, projectStore.dirPath, files));
  rejectFile = (id: string, index: number) => this.changeCard(id, (c) => rejectFile(c, index));
  rejectAll = (id: string) => this.changeCard(id, (c) => rejectAll(c));

  async unmount(): Promise<void> {
    for (const uuid of [...this.live.keys()]) {
      this.forget(uuid);
      await killClaudeCli(uuid).catch(() => {});
    }
  }
}
