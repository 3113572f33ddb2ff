// The window's title: the active file (marked while unsaved) and the project, then the
// application's name.
export interface TitleInputs {
  appName: string;
  activeTab: { fileName: string; isDirty: boolean } | null;
  projectName: string;
  singleFileMode: boolean;
  hasProjectFolder: boolean;
}

export function windowTitle({ appName, activeTab, projectName, singleFileMode, hasProjectFolder }: TitleInputs): string {
  if (activeTab) {
    const project = singleFileMode ? '' : ` — ${projectName}`;
    return `${activeTab.isDirty ? '● ' : ''}${activeTab.fileName}${project} — ${appName}`;
  }
  return hasProjectFolder ? `${projectName} — ${appName}` : appName;
}
