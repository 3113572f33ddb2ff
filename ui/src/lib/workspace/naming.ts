// The parts of file naming that tabs and saving need: scratch files and their tab names and
// the first level-1 heading. The rules that pick a new name after a save come from the
// new-file naming engine through `RenameRules`.
import { baseName } from '../projects';

const SCRATCH_NAME = /^quillory_scratch_\d+\.md$/;

export function isScratchFile(path: string): boolean {
  return SCRATCH_NAME.test(baseName(path));
}

let untitledCounter = 0;

/** "Untitled", then "Untitled 2", "Untitled 3"… for the life of the window. */
export function nextUntitledName(): string {
  untitledCounter++;
  return untitledCounter === 1 ? 'Untitled' : `Untitled ${untitledCounter}`;
}

/** The text of the first level-1 heading (ATX or setext), or null when there is none. */
export function firstH1(text: string): string | null {
  const lines = text.split('\n');
  let i = 0;
  if (lines.length > 0 && lines[0].trim() === '---') {
    i = 1;
    while (i < lines.length && lines[i].trim() !== '---') i++;
    i++;
  }
  let fence: string | null = null;
  for (; i < lines.length; i++) {
    const line = lines[i];
    const lead = line.trimStart();
    if (fence !== null) {
      if (lead.startsWith(fence)) fence = null;
      continue;
    }
    if (lead.startsWith('```') || lead.startsWith('~~~')) {
      fence = lead.slice(0, 3);
      continue;
    }
    if (line.startsWith('    ')) continue;
    if (line === '#') return '';
    if (line.startsWith('# ') || line.startsWith('#\t')) {
      return line.slice(2).replace(/[\s#]+$/, '').trim();
    }
    const next = lines[i + 1];
    if (line.trim() !== '' && next !== undefined && /^=+\s*$/.test(next)) return line.trim();
  }
  return null;
}

/** The naming engine's rename rules that the save protocol applies after a write. */
export interface RenameRules {
  /** The effective new-file template, as typed. */
  template(): string;
  isPlaceholderName(name: string): boolean;
  matchesTemplateUntitled(name: string, template: string): boolean;
  renamePlaceholderFromTitle(name: string, heading: string, names: string[]): string | null;
  renameTemplateUntitled(name: string, heading: string, template: string, names: string[]): string | null;
  followTitleChange(name: string, previous: string, heading: string, names: string[]): string | null;
}

// Until the naming engine connects, no template asks for titles, so no save renames.
let renameRules: RenameRules | null = null;

export function connectRenameRules(rules: RenameRules | null): void {
  renameRules = rules;
}

export function currentRenameRules(): RenameRules | null {
  return renameRules;
}
