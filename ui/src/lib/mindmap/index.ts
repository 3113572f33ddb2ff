// Public face of the mind-map overlay: its tree and fold levels. The shell loads the
// overlay itself by file (appViews.ts), so markmap stays in a chunk of its own.
export { applyFoldLevel, mindmapTree, type FoldLevel, type MindmapNode } from './foldLevel';
