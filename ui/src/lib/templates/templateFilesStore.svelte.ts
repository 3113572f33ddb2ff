// The window's `templateFilesStore`: the file templates of the current project as the
// last listing gave them, and the template-file commands, each change followed by a
// fresh listing. The change operations throw the command's error text for the caller
// to show; a failed listing keeps the previous list and exposes its message.
import {
  commands,
  type TemplateFile,
  type TemplateFileSummary,
  type TemplateFrontMatterInput,
  type TemplateSource,
} from '../bindings';
import type { Result } from '../result';

function unwrap<T>(result: Result<T, string>): T {
  if (result.status === 'error') throw new Error(result.error);
  return result.data;
}

class TemplateFilesStore {
  summaries = $state<TemplateFileSummary[]>([]);
  loading = $state(false);
  error = $state<string | null>(null);

  /** Lists the bundled and project templates; never throws. */
  refresh = async (projectDir: string | null): Promise<void> => {
    this.loading = true;
    this.error = null;
    try {
      const listed = await commands.listTemplateFiles(projectDir);
      if (listed.status === 'ok') this.summaries = listed.data;
      else this.error = listed.error;
    } catch (e) {
      this.error = e instanceof Error ? e.message : String(e);
    } finally {
      this.loading = false;
    }
  };

  bundled = (): TemplateFileSummary[] => this.summaries.filter((s) => s.source === 'bundled');

  project = (): TemplateFileSummary[] => this.summaries.filter((s) => s.source === 'project');

  read = async (source: TemplateSource, id: string, projectDir: string | null): Promise<TemplateFile> =>
    unwrap(await commands.readTemplateFile(source, id, projectDir));

  create = async (
    projectDir: string,
    id: string,
    frontMatter: TemplateFrontMatterInput,
    body: string,
  ): Promise<TemplateFileSummary> => {
    const written = unwrap(await commands.writeTemplateFile(projectDir, id, frontMatter, body));
    await this.refresh(projectDir);
    return written;
  };

  rename = async (projectDir: string, oldId: string, newId: string): Promise<TemplateFileSummary> => {
    const renamed = unwrap(await commands.renameTemplateFile(projectDir, oldId, newId));
    await this.refresh(projectDir);
    return renamed;
  };

  remove = async (projectDir: string, id: string): Promise<void> => {
    unwrap(await commands.deleteTemplateFile(projectDir, id));
    await this.refresh(projectDir);
  };

  duplicateBundled = async (projectDir: string, bundledId: string, newId: string | null): Promise<TemplateFileSummary> => {
    const copy = unwrap(await commands.duplicateBundledTemplate(projectDir, bundledId, newId));
    await this.refresh(projectDir);
    return copy;
  };
}

export const templateFilesStore = new TemplateFilesStore();
