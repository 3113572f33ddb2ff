// Simplified and traditional Chinese conversion and pinyin. The dictionaries are large (the
// simplified-to-traditional one is about a megabyte of script), so each is loaded on the
// first call that needs it and its converter kept for the window's lifetime; a failed load
// is forgotten so that the next call tries again.

type Convert = (text: string) => string;

function memo<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    pending ??= load().catch((e) => {
      pending = null;
      throw e;
    });
    return pending;
  };
}

const cnToTw = memo<Convert>(async () => (await import('opencc-js/cn2t')).Converter({ from: 'cn', to: 'tw' }));
const twToCn = memo<Convert>(async () => (await import('opencc-js/t2cn')).Converter({ from: 'tw', to: 'cn' }));
const pinyinPro = memo(async () => (await import('pinyin-pro')).pinyin);

export async function simplifiedToTraditional(text: string): Promise<string> {
  return (await cnToTw())(text);
}

export async function traditionalToSimplified(text: string): Promise<string> {
  return (await twToCn())(text);
}

/** Syllables with tone marks, separated by spaces; other characters kept. */
export async function toPinyin(text: string): Promise<string> {
  return (await pinyinPro())(text, { toneType: 'symbol', type: 'string' });
}
