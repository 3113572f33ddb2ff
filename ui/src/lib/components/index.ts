// Public face of the pieces that depend on no feature: the error boundary, the host of a
// lazily loaded view, the question dialog and the unsaved-changes dialog built on it, and
// the placeholder of a view this build does not have.
export { default as ErrorBoundary } from './ErrorBoundary.svelte';
export { default as LazyView } from './LazyView.svelte';
export { default as QuestionDialog } from './QuestionDialog.svelte';
export { default as UnsavedChangesDialog } from './UnsavedChangesDialog.svelte';
export { default as ViewPlaceholder } from './ViewPlaceholder.svelte';
