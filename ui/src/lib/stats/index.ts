// Public face of the statistics panel: its goal and figures. The panel itself is loaded
// lazily by the shell by its file (appViews.ts).
export { DAILY_GOAL, minutesText } from './statsFormat';
