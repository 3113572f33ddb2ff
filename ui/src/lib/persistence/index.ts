// Public face of what both AI panels share: the context library (mentions, skills, slash
// commands, the budget), the composer's menus, the project's AI files, and the session
// tabs and composer components, which the panels take by their files.
export * from './context';
export * from './composerMenus';
export * from './files';
