// File templates in the front end: the template-file store and the placeholder engine.
// Loading this module gives the new-file naming its placeholders ({date}, {project}…).
import { connectPlaceholderEngine } from '../workspace';
import { buildPlaceholderContext, expandPlaceholders, type PlaceholderContext } from './placeholders';

export { buildPlaceholderContext, expandPlaceholders, formatDate, type PlaceholderContext, type PlaceholderContextOptions } from './placeholders';
export { templateFilesStore } from './templateFilesStore.svelte';
export {
  applyTemplate,
  saveCurrentFileAsTemplate,
  templateDialog,
  takeCursorMarker,
  fileStem,
  type TemplateDialogRequest,
  type TemplateEditorView,
} from './applyTemplate.svelte';
export { deriveTemplateId, freeTemplateId, canSaveTemplate, clampMenuPosition, zoomOf } from './panelLogic';
export { default as TemplateSettings } from './TemplateSettings.svelte';
export {
  newProjectDialog,
  categoryKeys,
  categoryLabel,
  visibleTemplates,
  templateDisplayName,
  templateDisplayDescription,
  templateIconPath,
} from './newProject.svelte';

connectPlaceholderEngine({
  buildPlaceholderContext,
  expandPlaceholders: (text, context) => expandPlaceholders(text, context as PlaceholderContext),
});
