// English interface texts. Part of the main script: every other table falls back to it.
// Each area adds its keys under its own namespace; zh-CN.ts must hold the same keys.
import type { TranslationTable } from './types';

export const en: TranslationTable = {
  // Shell and panes
  'app.name': 'Quillory',
  'app.subtitle': 'A desktop writing app for novelists',
  'app.openFolder': 'Open a folder to get started',
  'app.openFile': 'Open a file in this pane',
  'pane.drop.openHere': 'Open in this pane',
  'pane.drop.splitRight': 'Split right',

  // Welcome screen
  'welcome.recentProjects': 'Recent Projects',
  'welcome.noRecent': 'No recent projects yet.',
  'welcome.openDirectory': 'Open Directory...',
  'welcome.newFile': 'New File',
  'welcome.newProject': 'New Project',
  'welcome.pinProject': 'Pin to top',
  'welcome.unpinProject': 'Unpin',
  'welcome.moreProjectsHint': {
    one: '+{count} more — open the sidebar switcher or use {shortcut} → Switch Project',
    other: '+{count} more — open the sidebar switcher or use {shortcut} → Switch Project',
  },

  // Status bar
  'status.words': { one: '{count} word', other: '{count} words' },
  'status.goalProgress': '{percent}% of {goal}',
  'status.lineCol': 'Ln {line}, Col {col}',

  // Error boundary
  'error.title': 'Something went wrong',
  'error.message': 'The editor encountered an unexpected error.',
  'error.tryAgain': 'Try Again',
  'error.reload': 'Reload',

  // Editor context menu
  'editor.menu.cut': 'Cut',
  'editor.menu.copy': 'Copy',
  'editor.menu.paste': 'Paste',
  'editor.menu.selectAll': 'Select All',
  'command.copyRichText': 'Copy as Rich Text',
  'command.copyPlainText': 'Copy as Plain Text',

  // Editor pane
  'editor.readOnly': 'Read-only — file is {size}MB. Use "Split into Chunks" to edit in smaller files.',
  'editor.splitChunks': 'Split into Chunks',
  'editor.splitResult': 'Split into {count} files in {name}-chunks/',
  'recovery.bannerMessage': 'Recovery draft found for "{fileName}"',
  'recovery.recover': 'Recover',
  'recovery.discard': 'Discard',

  // Updater
  'updater.noUpdates': 'No Updates',
  'updater.alreadyLatest': 'You are already on the latest version.',
  'updater.checkFailed': 'Update Check Failed',
  'updater.checkFailedMessage': 'Could not check for updates. Please check your network connection.',
  'updater.available': 'Update Available',
  'updater.availableMessage':
    'New version v{version} is available.\n\n{notes}\n\nDownload and install now? You will be asked whether to restart after install completes.',
  'updater.updateNow': 'Update Now',
  'updater.notNow': 'Not Now',
  'updater.skipTitle': 'Skip This Version?',
  'updater.skipMessage':
    "Do you want to skip version v{version}?\n\nYou won't be reminded about this version again. You'll still be notified when a newer version is released.",
  'updater.skipVersion': 'Skip This Version',
  'updater.remindLater': 'Remind Me Later',
  'updater.downloadFailed': 'Update Download Failed',
  'updater.downloadFailedMessage':
    'Could not download or install the update.\n\nDetails: {detail}\n\nIf the problem persists, please download the latest version manually from the website.',
  'updater.downloadingTitle': 'Downloading v{version}…',
  'updater.installingTitle': 'Installing Update',
  'updater.installingMessage':
    "Applying the new version. This usually takes a few seconds — please don't quit Quillory.",
  'updater.restartTitle': 'Update Installed',
  'updater.restartMessage':
    'Quillory v{version} has been installed. Restart now to start using the new version?\n\nYou can also restart later from the menu.',
  'updater.restartNow': 'Restart Now',
  'updater.restartLater': 'Restart Later',
  'updater.relaunchFailed': 'Restart Failed',
  'updater.relaunchFailedMessage':
    'Could not restart Quillory automatically.\n\nDetails: {detail}\n\nPlease quit and reopen the app manually to finish the update.',
  'updater.dismiss': 'Dismiss',
  'updater.bannerTitle': 'Update v{version} ready',
  'updater.bannerHint': 'Click Install to download and install in the background.',
  'updater.bannerInstall': 'Install',
  'updater.bannerDismiss': 'Dismiss',

  // Go to line
  'gotoline.prompt': 'Go to line:',

  // Command-line shim
  'cliShim.title': "'quillory' Command",
  'cliShim.statusFailed': 'Could not check the CLI status: {detail}',
  'cliShim.confirmInstall':
    "Install the 'quillory' shim at:\n\n{path}\n\nAfter this, you can run 'quillory file.md' or 'quillory /path/to/folder' from any terminal.",
  'cliShim.alreadyInstalled':
    "'quillory' is already installed at:\n\n{path}\n\nReinstall (refreshes the shim contents)?",
  'cliShim.install': 'Install',
  'cliShim.reinstall': 'Reinstall',
  'cliShim.cancel': 'Cancel',
  'cliShim.installFailed':
    'Could not install the CLI shim.\n\nDetails: {detail}\n\nIf the install path is read-only, retry from a terminal:\n  sudo ln -sf <bundled-cli/quillory> /usr/local/bin/quillory',
  'cliShim.installedUnix': 'Installed at {path}.\n\nOpen a new terminal and try:\n  quillory --help',
  'cliShim.installedWindows':
    "Installed at {path}.\n\nAdd this directory to your PATH so 'quillory' resolves:\n  {dir}\n\n(Settings → Edit environment variables for your account → Path → New)",

  // Settings: themes
  'settings.theme': 'Theme',
  'settings.theme.system': 'System (Auto)',
  'settings.theme.dark': 'Dark',
  'settings.theme.light': 'Light',
  'settings.theme.importTypora': 'Import Typora Theme (.css)',
  'settings.theme.importHint': 'colors are auto-mapped',
  'settings.theme.forCustom': 'for custom themes',

  // App shell: the panel strip, the window-close question and views not built yet
  'outline.title': 'OUTLINE',
  'draft.title': 'DRAFT',
  'snapshot.title': 'SNAPS',
  'stats.title': 'STATS',
  'template.title': 'TEMPLATES',
  'command.toggleSidebar': 'Toggle Sidebar',
  'command.toggleOutline': 'Toggle Outline',
  'command.toggleDraft': 'Toggle Draft Note',
  'command.toggleSnapshot': 'Toggle Snapshots',
  'command.toggleStats': 'Toggle Writing Stats',
  'command.toggleTemplate': 'Toggle Templates Panel',
  'dialog.unsavedChanges': 'Unsaved Changes',
  'dialog.unsavedBeforeClose': 'You have unsaved changes in: {names}\n\nSave before closing?',
  'dialog.save': 'Save',
  'dialog.dontSave': "Don't Save",
  'dialog.unsavedCancel': 'Cancel',
  'app.notAvailable': '{view} is not available yet.',

  // Workspace: tabs, tree, saving and outside changes
  'tab.unsaved': 'Unsaved changes',
  'tab.close': 'Close tab',
  'tree.expand': 'Expand',
  'tree.collapse': 'Collapse',
  'conflict.title': 'External Change Detected',
  'conflict.message': 'File {fileName} was changed externally. You have unsaved changes. What would you like to do?',
  'conflict.keepMine': 'Keep Mine',
  'conflict.loadTheirs': 'Load Theirs',
  'dialog.saveAs': 'Save As...',
  'dialog.cancel': 'Cancel',
  'dialog.saveFailed': 'Save failed',
  'dialog.saveFailedGeneric': 'The file could not be saved.',
  'dialog.saveParentMissing': 'The folder for “{path}” no longer exists. Save as a new file?',

  // Sidebar
  'sidebar.newFile': 'New File ({shortcut})',
  'sidebar.newFolder': 'New Folder',
  'sidebar.fileNamePlaceholder': 'File name...',
  'sidebar.folderNamePlaceholder': 'Folder name...',
  'sidebar.openInOtherPane': 'Open in Other Pane',
  'sidebar.revealInFinder': 'Reveal in Finder',
  'sidebar.revealInExplorer': 'Show in Explorer',
  'sidebar.revealInFileManager': 'Show in File Manager',
  'sidebar.copyPath': 'Copy Path',
  'sidebar.copyRelativePath': 'Copy Relative Path',
  'sidebar.duplicate': 'Duplicate',
  'sidebar.rename': 'Rename',
  'sidebar.delete': 'Delete',
  'sidebar.deleteConfirm': 'Delete "{name}"? This cannot be undone.',
  'sidebar.sort.button': 'Sort files',
  'sidebar.sort.numericAsc': 'Number (1 → N)',
  'sidebar.sort.numericDesc': 'Number (N → 1)',
  'sidebar.sort.nameAsc': 'Name (A → Z)',
  'sidebar.sort.nameDesc': 'Name (Z → A)',
  'sidebar.sort.mtimeDesc': 'Modified (newest)',
  'sidebar.sort.mtimeAsc': 'Modified (oldest)',
  'sidebar.sort.ctimeDesc': 'Created (newest)',
  'sidebar.sort.ctimeAsc': 'Created (oldest)',
  'sidebar.view.showHidden': 'Show hidden files',
  'sidebar.view.hideHidden': 'Hide hidden files',
  'sidebar.menu.newFile': 'New File',
  'sidebar.menu.newFolder': 'New Folder',
  'sidebar.menu.newFileHere': 'New File in Folder',
  'sidebar.menu.newFolderHere': 'New Folder in Folder',
  'sidebar.menu.newFileOfType': 'New {type}',
  'sidebar.menu.newFileOfTypeHere': 'New {type} in Folder',
  'sidebar.menu.expandAll': 'Expand All',
  'sidebar.menu.collapseAll': 'Collapse All',
  // Move palette
  'movePalette.title': 'Move to',
  'movePalette.placeholder': 'Type a folder name…',
  'movePalette.root': 'project root',
  'movePalette.noActiveTab': 'No active file to move.',
  'movePalette.noMatches': 'No matching folders.',
  // Settings: new file in project
  'settings.editor.newFile.heading': 'New file in project',
  'settings.editor.newFile.template': 'Default filename template',
  'settings.editor.newFile.presetCustom': 'Custom…',
  'settings.editor.newFile.templateHint': 'Used when no folder pattern is detected.',
  'settings.editor.newFile.templatePreview': 'Preview',
  'settings.editor.newFile.macroHint.label': 'Macro reference',
  'settings.editor.newFile.macroHint.headingCounter': 'Counter slots (filename templates only)',
  'settings.editor.newFile.macroHint.body': "{N}                         Arabic, natural width\n{2N} {3N}                   Arabic, zero-padded\n{CN}                        Chinese (一, 二, 三 …)\n{rN}                        Roman (I, II, III …)\n{title}                     H1 of the file (or \"Untitled\")\n{filename}                  Active editor's file stem\n{project}                   Project folder name\n{date}                      2026-05-07\n{date:YYMMDD}               260507\n{date:YYYYMMDD}             20260507\n{time}                      14:08\n{time:HHmmss}               140832\n{datetime}                  2026-05-07 14:08\n{datetime:timestamp}        Unix seconds\n{datetime:iso}              ISO 8601 with offset\n{datetime:YYYYMMDD-HHmmss}  20260507-140832",
  'settings.editor.newFile.macroHint.headingExamples': 'Examples',
  'settings.editor.newFile.macroHint.example1': '第{N}章-{date:YYMMDD}  →  第1章-260507.md',
  'settings.editor.newFile.macroHint.example2': '{datetime:YYYYMMDD-HHmmss}-{title}  →  20260507-140832-Untitled.md',
  'settings.editor.newFile.macroHint.note': 'Characters like ":" and "/" are sanitized when used in filenames.',
  'settings.editor.newFile.defaultDir': 'Default new file location',
  'settings.editor.newFile.defaultDirFollowLastUsed': '(follows last-used folder)',
  'settings.editor.newFile.defaultDirPick': 'Choose…',
  'settings.editor.newFile.defaultDirClear': 'Reset',
  'settings.editor.newFile.defaultDirHint': 'Where {shortcut} creates files. When empty, follows the folder of your most recent create (falls back to the project root).',

  // Settings dialog frame
  'settings.editor': 'Editor',
  'settings.shortcuts': 'Shortcuts',
  'settings.templates': 'Templates',
  'settings.plugins': 'Plugins',
  'settings.imageHosts': 'Image Hosts',
  'settings.publish': 'Publish',
  'settings.sync': 'Sync',
  'settings.search.placeholder': 'Search settings…',
  'settings.search.noResults': 'No matches.',
  'settings.close': 'Close (Esc)',
  'settings.plugins.section.pluginSettings': 'Plugin settings',
  'settings.plugins.section.openInPanel': 'Open in panel →',
  'settings.plugins.section.openInPanelTooltip': 'Close this dialog and open the panel itself (settings are also embedded there)',
  'settings.plugins.section.loading': 'Loading settings…',
  'settings.plugins.aiTalk.name': 'AI Talk',
  'settings.plugins.aiAgent.name': 'AI Agent',
  'settings.sidebar.fontSize': 'Sidebar font size',
  'settings.sidebar.wrapFileNames': 'Wrap long file names',
  'settings.sidebar.wrapFileNamesHint': 'Long names in the sidebar wrap onto several lines instead of ending in an ellipsis.',

  // Projects: switcher and recent list
  'sidebar.projects': 'Projects',
  'sidebar.openFolderEllipsis': 'Open Folder...',
  'sidebar.removeProject': 'Remove from list',
  'sidebar.switchProject': 'Switch Project ({shortcut})',
  'sidebar.noProject': 'No project open',
  'sidebar.openFolder': 'Open Folder',

  // Project search
  'search.title': 'PROJECT SEARCH',
  'search.close': 'Close (Escape)',
  'search.placeholder': 'Search in project...',
  'search.searching': 'Searching...',
  'search.noResults': 'No results found',
  'search.showingFirst200': 'Showing first 200 matches',
  'command.projectSearch': 'Search in Project',
};
