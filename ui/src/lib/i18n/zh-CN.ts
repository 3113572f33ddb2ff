// Simplified Chinese interface texts. Loaded on demand, so the main script stays small for
// English users; it must hold exactly the keys of en.ts.
import type { TranslationTable } from './types';

export const zhCN: TranslationTable = {
  // Shell and panes
  'app.name': 'Quillory',
  'app.subtitle': '为小说家打造的桌面写作工具',
  'app.openFolder': '打开文件夹开始写作',
  'app.openFile': '在此面板打开文件',
  'pane.drop.openHere': '在此面板打开',
  'pane.drop.splitRight': '右侧分屏打开',

  // Welcome screen
  'welcome.recentProjects': '最近项目',
  'welcome.noRecent': '暂无最近项目。',
  'welcome.openDirectory': '打开目录...',
  'welcome.newFile': '新建文件',
  'welcome.newProject': '新建项目',
  'welcome.pinProject': '置顶此项目',
  'welcome.unpinProject': '取消置顶',
  'welcome.moreProjectsHint': {
    one: '还有 {count} 个项目 — 可在侧栏底部弹窗中查看，或按 {shortcut} → 切换项目',
    other: '还有 {count} 个项目 — 可在侧栏底部弹窗中查看，或按 {shortcut} → 切换项目',
  },

  // Status bar
  'status.words': { one: '{count} 字', other: '{count} 字' },
  'status.goalProgress': '每日目标的 {percent}%',
  'status.lineCol': '第 {line} 行，第 {col} 列',

  // Error boundary
  'error.title': '出了点问题',
  'error.message': '编辑器遇到了意外错误。',
  'error.tryAgain': '重试',
  'error.reload': '重新加载',

  // Editor context menu
  'editor.menu.cut': '剪切',
  'editor.menu.copy': '复制',
  'editor.menu.paste': '粘贴',
  'editor.menu.selectAll': '全选',

  // 编辑器窗格
  'editor.readOnly': '只读 — 文件大小为 {size}MB。使用“拆分为多个文件”在较小的文件中编辑。',
  'editor.splitChunks': '拆分为多个文件',
  'editor.splitResult': '已拆分为 {count} 个文件，位于 {name}-chunks/',
  'recovery.bannerMessage': '发现“{fileName}”的恢复草稿',
  'recovery.recover': '恢复',
  'recovery.discard': '丢弃',

  // Updater
  'updater.noUpdates': '无可用更新',
  'updater.alreadyLatest': '当前已是最新版本。',
  'updater.checkFailed': '检查更新失败',
  'updater.checkFailedMessage': '无法检查更新，请检查网络连接。',
  'updater.available': '发现新版本',
  'updater.availableMessage': '新版本 v{version} 已可用。\n\n{notes}\n\n是否立即下载安装？安装完成后会询问是否重启。',
  'updater.updateNow': '立即更新',
  'updater.notNow': '暂不更新',
  'updater.skipTitle': '跳过此版本？',
  'updater.skipMessage': '是否跳过版本 v{version}？\n\n此版本将不再提醒。有更新版本时仍会通知。',
  'updater.skipVersion': '跳过此版本',
  'updater.remindLater': '稍后提醒',
  'updater.downloadFailed': '更新下载失败',
  'updater.downloadFailedMessage': '无法下载或安装更新。\n\n详情：{detail}\n\n如问题持续，请前往官网手动下载最新版本。',
  'updater.downloadingTitle': '正在下载 v{version}…',
  'updater.installingTitle': '正在安装更新',
  'updater.installingMessage': '正在应用新版本，通常需要几秒钟。请勿退出 Quillory。',
  'updater.restartTitle': '更新已安装',
  'updater.restartMessage': 'Quillory v{version} 已安装完成。是否立即重启以使用新版本？\n\n你也可以稍后通过菜单手动重启。',
  'updater.restartNow': '立即重启',
  'updater.restartLater': '稍后重启',
  'updater.relaunchFailed': '重启失败',
  'updater.relaunchFailedMessage': '无法自动重启 Quillory。\n\n详情：{detail}\n\n请手动退出并重新打开应用以完成更新。',
  'updater.dismiss': '关闭',
  'updater.bannerTitle': '新版本 v{version} 已就绪',
  'updater.bannerHint': '点击"安装"以在后台下载并安装。',
  'updater.bannerInstall': '安装',
  'updater.bannerDismiss': '关闭',

  // Go to line
  'gotoline.prompt': '跳转到行：',

  // Command-line shim
  'cliShim.title': 'quillory 命令行',
  'cliShim.statusFailed': '无法获取 CLI 状态：{detail}',
  'cliShim.confirmInstall':
    '将 quillory 命令安装到：\n\n{path}\n\n安装后即可在任意终端运行 quillory file.md 或 quillory /path/to/folder。',
  'cliShim.alreadyInstalled': 'quillory 已安装在：\n\n{path}\n\n是否重新安装（刷新脚本内容）？',
  'cliShim.install': '安装',
  'cliShim.reinstall': '重新安装',
  'cliShim.cancel': '取消',
  'cliShim.installFailed':
    '安装 CLI 失败。\n\n详情：{detail}\n\n如目标路径只读，请在终端重试：\n  sudo ln -sf <bundled-cli/quillory> /usr/local/bin/quillory',
  'cliShim.installedUnix': '已安装到 {path}。\n\n请打开新的终端运行：\n  quillory --help',
  'cliShim.installedWindows':
    '已安装到 {path}。\n\n请把以下目录加入 PATH，确保 quillory 可被解析：\n  {dir}\n\n（设置 → 编辑账户环境变量 → Path → 新建）',

  // Settings: themes
  'settings.theme': '主题',
  'settings.theme.system': '跟随系统',
  'settings.theme.dark': '深色',
  'settings.theme.light': '浅色',
  'settings.theme.importTypora': '导入 Typora 主题 (.css)',
  'settings.theme.importHint': '颜色自动映射',
  'settings.theme.forCustom': '用于自定义主题',

  // App shell: the panel strip, the window-close question and views not built yet
  'outline.title': '大纲',
  'draft.title': '草稿',
  'snapshot.title': '快照',
  'stats.title': '统计',
  'template.title': '模板',
  'command.toggleSidebar': '切换侧栏',
  'command.toggleOutline': '切换大纲',
  'command.toggleDraft': '切换草稿笔记',
  'command.toggleSnapshot': '切换快照',
  'command.toggleStats': '切换写作统计',
  'command.toggleTemplate': '切换模板面板',
  'dialog.unsavedChanges': '未保存的更改',
  'dialog.unsavedBeforeClose': '以下文件有未保存的更改：{names}\n\n关闭前是否保存？',
  'dialog.save': '保存',
  'dialog.dontSave': '不保存',
  'dialog.unsavedCancel': '取消',
  'app.notAvailable': '{view}尚不可用。',

  // Workspace: tabs, tree, saving and outside changes
  'tab.unsaved': '未保存的更改',
  'tab.close': '关闭标签',
  'tree.expand': '展开',
  'tree.collapse': '折叠',
  'conflict.title': '检测到外部更改',
  'conflict.message': '文件 {fileName} 已被外部修改。您有未保存的更改。要怎么处理？',
  'conflict.keepMine': '保留我的',
  'conflict.loadTheirs': '加载外部版本',
  'dialog.saveAs': '另存为...',
  'dialog.cancel': '取消',
  'dialog.saveFailed': '保存失败',
  'dialog.saveFailedGeneric': '无法保存文件。',
  'dialog.saveParentMissing': '“{path}” 所在的文件夹已不存在。另存为新文件？',
};
