// Public face of the built-in board views for `.canvas` and `.kanban` files: their file
// formats and save cycle. The shell loads the views themselves by file (appViews.ts), so
// each stays in a chunk of its own.
export { parseKanban, serializeKanban, defaultBoard, newKanbanId, type KanbanBoard, type KanbanColumn, type KanbanCard } from './kanbanDoc';
export { BoardSave, SAVE_DELAY_MS, type BoardTabs, type BoardFiles } from './boardSave';
export {
  parseCanvas,
  serializeCanvas,
  groupMembers,
  groupUnder,
  fileLabel,
  GROUP_COLORS,
  type CanvasDoc,
  type CanvasNode,
  type CanvasEdge,
} from './canvasDoc';
