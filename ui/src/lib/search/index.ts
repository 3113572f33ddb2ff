// Public face of project search: whether its panel is open and the key that toggles it. The
// panel itself is loaded lazily by the shell (appViews.ts).
export { projectSearch, toggleProjectSearch, closeProjectSearch, isProjectSearchKey } from './projectSearch.svelte';
