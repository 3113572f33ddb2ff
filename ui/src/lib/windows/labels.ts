// Window labels. Every window the front end makes is labelled "quillory-…", the only
// labels besides "main" that the shell lets subscribe to events and open windows.
export function newWindowLabel(now: number = Date.now()): string {
  return `quillory-${now}`;
}

/** With a random suffix, so two seeded windows made in one millisecond stay apart. */
export function seededWindowLabel(now: number = Date.now(), random: () => number = Math.random): string {
  return `quillory-${now}-${Math.floor(random() * 1000)}`;
}
