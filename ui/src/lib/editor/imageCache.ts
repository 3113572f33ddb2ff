// The data URIs of local pictures, kept briefly so that a redrawn picture (scrolled back into
// view, a rebuilt line) is not read from disk again. Small and short-lived on purpose: a
// picture changed on disk shows its new look within half a minute.
export const IMAGE_CACHE_ENTRIES = 64;
export const IMAGE_CACHE_TTL_MS = 30_000;

interface Entry {
  uri: string;
  stored: number;
}

export class ImageCache {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly max = IMAGE_CACHE_ENTRIES,
    private readonly ttlMs = IMAGE_CACHE_TTL_MS,
    private readonly now: () => number = () => Date.now(),
  ) {}

  get size(): number {
    return this.entries.size;
  }

  /** The cached data URI; an expired entry is dropped and reads as absent. */
  get(path: string): string | undefined {
    const entry = this.entries.get(path);
    if (!entry) return undefined;
    if (this.now() - entry.stored > this.ttlMs) {
      this.entries.delete(path);
      return undefined;
    }
    return entry.uri;
  }

  /** A full cache first drops the entry stored earliest (the map keeps storing order). */
  set(path: string, uri: string): void {
    this.entries.delete(path);
    if (this.entries.size >= this.max) {
      const oldest = this.entries.keys().next();
      if (!oldest.done) this.entries.delete(oldest.value);
    }
    this.entries.set(path, { uri, stored: this.now() });
  }
}

/** The one cache of the window's editors. */
export const imageCache = new ImageCache();
