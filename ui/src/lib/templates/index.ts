// File templates in the front end: the template-file store and the placeholder engine.
// Loading this module gives the new-file naming its placeholders ({date}, {project}…).
import { connectPlaceholderEngine } from '../workspace';
import { buildPlaceholderContext, expandPlaceholders, type PlaceholderContext } from './placeholders';

export { buildPlaceholderContext, expandPlaceholders, formatDate, type PlaceholderContext, type PlaceholderContextOptions } from './placeholders';
export { templateFilesStore } from './templateFilesStore.svelte';

connectPlaceholderEngine({
  buildPlaceholderContext,
  expandPlaceholders: (text, context) => expandPlaceholders(text, context as PlaceholderContext),
});
