// What the agent panel does: starts or reuses a session's agent process, sends messages,
// folds the agent's output into the conversation, stops runs, switches between plan and
// act, and applies or rejects proposed changes.
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import { commands, type AiPromptAsset, type DetectedCli } from '../bindings';
import {
  buildOutboundMessage,
  builtinSkills,
  cleanUserText,
  commandInstruction,
  deleteSessionFile,
  loadProjectAiAssets,
  matchSkills,
  mentionCandidates,
  parseSkillRefs,
  parseSlashCommand,
  resolveMentions,
  saveAllSessions,
  textAfterCommand,
  textAfterMention,
  toOutboundAttachment,
  type AiAttachment,
  type AiContextItem,
} from '../persistence';
import { projectStore } from '../projects';
import type { AgentSession, AgentTurn } from './agentSessions.svelte';
import { loadAgentSettings } from './agentSettings';
import { acceptFiles, rejectAll, rejectFile, type ApplyChangesCard, type FileAccess } from './changeSets';
import {
  buildClaudeUserLine,
  detectClaudeCli,
  killClaudeCli,
  listenClaudeStream,
  parseClaudeStreamLine,
  sendClaudeLine,
  spawnClaudeCli,
  type ClaudeStreamEvent,
} from './protocol';
import { applyAgentEvent } from './reply';
import { aiAgentSessions as store, NEW_AGENT_SESSION_EVENT, takeNewAgentSessionRequest } from './store';
import { compactNotes, transcriptFileName, transcriptMarkdown } from './transcript';

const LOCAL_COMMANDS = new Set(['clear', 'save', 'compact', 'plan', 'act']);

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

// Makes `base`/a/b/... exist, creating each missing folder; the folder command would number
// a taken name, so it is asked only for a folder known to be absent.
async function ensureFolder(base: string, segments: string[]): Promise<string> {
  let dir = base;
  for (const name of segments) {
    const listed = await commands.listDirectory(dir, true);
    if (listed.status === 'error') throw new Error(listed.error);
    const found = listed.data.find((e) => e.name === name);
    if (found && !found.is_dir) throw new Error(`${dir}/${name} is not a folder`);
    if (!found) {
      const made = await commands.createDirectory(dir, name);
      if (made.status === 'error') throw new Error(made.error);
    }
    dir = `${dir}/${name}`;
  }
  return dir;
}
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export class AgentPanelController {
  live = new SvelteMap<string, () => void>();
  spawning = new SvelteSet<string>();
  banner = $state<string | null>(null);
  composer = $state('');
  saveStatus = $state<string | null>(null);
  attachments = $state<AiAttachment[]>([]);
  skills = $state<AiPromptAsset[]>([...builtinSkills]);
  detection = $state<DetectedCli | null>(null);
  detecting = $state(true);
  private assetsLoaded = false;
  private statusTimer: ReturnType<typeof setTimeout> | undefined;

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

  private save(): Promise<void> {
    return saveAllSessions(projectStore.dirPath, 'agent', store);
  }

  private showStatus(text: string, ms: number): void {
    clearTimeout(this.statusTimer);
    this.saveStatus = text;
    this.statusTimer = setTimeout(() => (this.saveStatus = null), ms);
  }

  // Context items not yet pending join the attachments that go with every later message.
  private attach(items: AiAttachment[]): void {
    const ids = new Set(this.attachments.map((a) => a.id));
    const added = items.filter((a) => !ids.has(a.id) && (ids.add(a.id), true));
    if (added.length) this.attachments = [...this.attachments, ...added];
  }

  async send(): Promise<void> {
    const text = this.composer.trim();
    if (!text) return;
    this.banner = null;
    this.composer = '';
    const id = store.ensureOne();
    const command = parseSlashCommand(text);
    if (command && LOCAL_COMMANDS.has(command.id)) return this.runLocalCommand(command.id);

    const mentionItems = await resolveMentions(text);
    const skillItems: AiContextItem[] = matchSkills(parseSkillRefs(text), this.skills).map((skill) => ({
      id: `skill:${skill.id}`,
      kind: 'manual-note',
      label: `Skill: ${skill.name}`,
      path: skill.path,
      content: skill.content,
    }));
    const pendingBefore = this.attachments;
    const fresh = [...mentionItems, ...skillItems].map(toOutboundAttachment);
    if (fresh.length) this.attach(fresh);
    const items = [...pendingBefore, ...fresh];

    const cleaned = cleanUserText(command && command.rest.trim() !== '' ? command.rest : text);
    const instruction = commandInstruction(command);
    const request = instruction
      ? `${instruction}\n\nUser request: ${cleaned || command!.rest || text}`
      : cleaned || text;
    const outbound = buildOutboundMessage(request, items);

    const session = this.find(id)!;
    store.updateTurns(id, [
      ...session.turns,
      {
        role: 'user',
        text: outbound.outboundText,
        displayText: cleaned || text,
        attachments: items.map((a) => (a.path === undefined ? { id: a.id, label: a.label, kind: a.kind } : { id: a.id, label: a.label, kind: a.kind, path: a.path })),
      },
    ]);
    void this.save();
    try {
      const uuid = await this.ensureAgentProcess(id);
      if (!uuid) throw new Error('Failed to spawn Claude CLI');
      try {
        await sendClaudeLine(uuid, buildClaudeUserLine(outbound.outboundText));
      } catch (e) {
        if (!errorText(e).includes('Unknown claude session')) throw e;
        this.forget(uuid);
        const again = await this.ensureAgentProcess(id);
        if (!again) throw e;
        await sendClaudeLine(again, buildClaudeUserLine(outbound.outboundText));
      }
    } catch (e) {
      this.banner = errorText(e);
    }
  }

  async runLocalCommand(id: string): Promise<void> {
    const active = store.active;
    if (id === 'clear') {
      if (active) store.clearTurns(active.id);
      await this.save();
    } else if (id === 'save') await this.saveTranscript();
    else if (id === 'compact') await this.compact();
    else if (id === 'plan' || id === 'act') await this.switchMode(id);
  }

  async compact(): Promise<void> {
    const session = store.active;
    if (!session || session.turns.length < 2) {
      this.showStatus('Need a longer session to compact.', 2500);
      return;
    }
    store.compactActive(compactNotes(session.turns));
    await this.save();
  }

  async saveTranscript(): Promise<void> {
    const session = store.active;
    if (!session || session.turns.length === 0) return this.showStatus('Nothing to save.', 2500);
    const project = projectStore.dirPath;
    if (!project) return this.showStatus('Open a project first.', 3000);
    const now = new Date();
    const name = transcriptFileName(session.title, now);
    try {
      const dir = await ensureFolder(project, ['.quillory', 'chats']);
      const made = await commands.createFileWithBody(dir, name, transcriptMarkdown(session, now));
      if (made.status === 'error') throw new Error(made.error);
      this.showStatus(`Saved · .quillory/chats/${made.data.slice(made.data.lastIndexOf('/') + 1)}`, 4000);
    } catch (e) {
      this.showStatus(`Save failed: ${errorText(e)}`, 4000);
    }
  }

  async fork(): Promise<void> {
    const session = store.active;
    if (!session) return;
    if (store.fork(session.id) !== null) {
      this.banner = null;
      await this.save();
    }
  }

  select(id: string): void {
    store.setActive(id);
    this.banner = null;
  }

  async newSession(): Promise<void> {
    store.create();
    this.banner = null;
    await this.save();
  }

  async rename(id: string, title: string): Promise<void> {
    store.rename(id, title);
    await this.save();
  }

  async deleteSession(id: string): Promise<void> {
    const session = this.find(id);
    if (session) this.forget(session.sessionUuid);
    store.delete(id);
    if (store.sessions.length === 0) store.create();
    const project = projectStore.dirPath;
    if (project) await deleteSessionFile(project, 'agent', id).catch(() => {});
    await this.save();
  }

  // Mention candidates: project files, skills, and the sessions that have turns.
  get candidates(): AiAttachment[] {
    return mentionCandidates(projectStore.files, this.skills, store.sessions, (s) =>
      s.turns.length === 0
        ? null
        : s.turns.map((t) => (t.role === 'user' ? `USER: ${t.displayText || t.text}` : `ASSISTANT: ${t.text}`)).join('\n\n'),
    );
  }

  pickCommand(id: string): void {
    this.composer = textAfterCommand(id);
  }

  async pickMention(token: string, attachment?: AiAttachment): Promise<void> {
    if (!attachment) {
      this.composer = textAfterMention(this.composer, token);
      return;
    }
    let item = attachment;
    if (item.kind === 'project-file' && item.content === '' && item.path) {
      const read = await commands.readFile(item.path);
      if (read.status === 'ok') item = { ...item, content: read.data, estimatedChars: read.data.length };
    }
    this.attach([item]);
    this.composer = textAfterMention(this.composer, token, item);
  }

  removeAttachment(id: string): void {
    this.attachments = this.attachments.filter((a) => a.id !== id);
  }

  clearAttachments(): void {
    this.attachments = [];
  }

  #mounted: Promise<void> = Promise.resolve();
  #onNewSessionEvent = () => void this.#takeNewSessionRequest();

  // Making sure a session exists, finding the agent program, then the project's files; a
  // new session asked for by a command is made after those, so that their load keeps it.
  async mount(): Promise<void> {
    window.addEventListener(NEW_AGENT_SESSION_EVENT, this.#onNewSessionEvent);
    this.#mounted = this.#mount();
    await this.#takeNewSessionRequest();
  }

  async #mount(): Promise<void> {
    store.ensureOne();
    try {
      this.detection = await detectClaudeCli();
    } catch {
      this.detection = null;
    }
    this.detecting = false;
    await this.loadProjectAssets();
  }

  async #takeNewSessionRequest(): Promise<void> {
    await this.#mounted;
    if (takeNewAgentSessionRequest()) await this.newSession();
  }

  // Once per mounted panel, for the project open at that moment.
  async loadProjectAssets(): Promise<void> {
    const project = projectStore.dirPath;
    if (!project || this.assetsLoaded) return;
    this.assetsLoaded = true;
    await loadProjectAiAssets(project, 'agent', store, {
      setSkills: (skills) => (this.skills = skills),
      attach: (a) => this.attach([a]),
    });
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
    if (update.finished) void this.save();
  }

  async stop(): Promise<void> {
    const session = store.active;
    if (!session) return;
    this.forget(session.sessionUuid);
    await killClaudeCli(session.sessionUuid).catch(() => {});
    store.markInterrupted(session.id);
    await this.save();
  }

  async switchMode(mode: 'act' | 'plan'): Promise<void> {
    const session = store.active;
    if (!session) return;
    this.forget(session.sessionUuid);
    await killClaudeCli(session.sessionUuid).catch(() => {});
    store.setMode(session.id, mode);
    await this.save();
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
    window.removeEventListener(NEW_AGENT_SESSION_EVENT, this.#onNewSessionEvent);
    for (const uuid of [...this.live.keys()]) {
      this.forget(uuid);
      await killClaudeCli(uuid).catch(() => {});
    }
  }
}
