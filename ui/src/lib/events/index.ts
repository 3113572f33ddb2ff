// Public face of the window's event hub: subscribing to the core's events, and the jump to
// a line that a delivered file asks for.
export { listenAppEvents, DRAG_DROP_EVENT, type AppEventCallbacks } from './appEvents';
export { gotoLine } from './gotoLine';
