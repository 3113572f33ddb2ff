// Which desktop the window runs on, for the label of the reveal action.
export type Platform = 'macos' | 'windows' | 'linux';

export function detectPlatform(userAgent: string = globalThis.navigator?.userAgent ?? ''): Platform {
  if (/mac|iphone|ipad|ipod/i.test(userAgent)) return 'macos';
  if (/windows/i.test(userAgent)) return 'windows';
  return 'linux';
}

export function revealLabelKey(platform: Platform = detectPlatform()): string {
  if (platform === 'macos') return 'sidebar.revealInFinder';
  if (platform === 'windows') return 'sidebar.revealInExplorer';
  return 'sidebar.revealInFileManager';
}

/** The English label, for menus outside the sidebar. */
export function revealLabel(platform: Platform = detectPlatform()): string {
  if (platform === 'macos') return 'Reveal in Finder';
  if (platform === 'windows') return 'Show in Explorer';
  return 'Show in File Manager';
}
