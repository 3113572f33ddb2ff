// A small line-based Markdown converter for the clipboard: HTML for pasting as formatted
// text, and plain text with the marks taken off. It is deliberately shallow (no nesting,
// fences or tables) so that what lands on the clipboard follows the source line by line.
// Its HTML is meant for other programs only and is never put into this page: the source's
// raw HTML passes through unescaped.

const BULLET = /^\s*[-*+]\s/;
const NUMBERED = /^\s*\d+\.\s/;
const HEADING = /^(#{1,6})\s+(.*)$/;

/** Inline marks to HTML; later rules also act inside what earlier ones made. */
function inline(text: string): string {
  return text
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*\*(.+?)\*\*\*/g, '<strong><em>$1</em></strong>')
    .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
    .replace(/__(.+?)__/g, '<strong>$1</strong>')
    .replace(/\*(.+?)\*/g, '<em>$1</em>')
    .replace(/(?<!\w)_(.+?)_(?!\w)/g, '<em>$1</em>')
    .replace(/~~(.+?)~~/g, '<del>$1</del>')
    .replace(/\[([^\]]+)\]\(([^)]+)\)/g, '<a href="$2">$1</a>');
}

export function markdownToHtml(markdown: string): string {
  const out: string[] = [];
  let list: 'ul' | 'ol' | null = null;
  const close = () => {
    if (list) out.push(`</${list}>`);
    list = null;
  };
  const open = (kind: 'ul' | 'ol') => {
    if (list === kind) return;
    close();
    out.push(`<${kind}>`);
    list = kind;
  };

  for (const line of markdown.split('\n')) {
    const bullet = BULLET.exec(line);
    const numbered = bullet ? null : NUMBERED.exec(line);
    if (!bullet && !numbered) close();

    const heading = HEADING.exec(line);
    if (heading) {
      const level = heading[1].length;
      out.push(`<h${level}>${inline(heading[2])}</h${level}>`);
    } else if (line.startsWith('> ')) {
      out.push(`<blockquote>${inline(line.slice(2))}</blockquote>`);
    } else if (bullet) {
      open('ul');
      out.push(`<li>${inline(line.slice(bullet[0].length))}</li>`);
    } else if (numbered) {
      open('ol');
      out.push(`<li>${inline(line.slice(numbered[0].length))}</li>`);
    } else if (line.trim() === '') {
      out.push('<br>');
    } else {
      out.push(`<p>${inline(line)}</p>`);
    }
  }
  close();
  return out.join('\n');
}

export function markdownToPlainText(markdown: string): string {
  return markdown
    .replace(/^#{1,6}\s+/gm, '')
    .replace(/^>\s?/gm, '')
    .replace(/\*\*\*(.+?)\*\*\*/g, '$1')
    .replace(/\*\*(.+?)\*\*/g, '$1')
    .replace(/__(.+?)__/g, '$1')
    .replace(/\*(.+?)\*/g, '$1')
    .replace(/(?<!\w)_(.+?)_(?!\w)/g, '$1')
    .replace(/~~(.+?)~~/g, '$1')
    .replace(/`([^`]+)`/g, '$1')
    .replace(/\[([^\]]+)\]\(([^)]+)\)/g, '$1')
    .replace(/^(\s*)[-*+]\s/gm, '$1')
    .replace(/^(\s*)\d+\.\s/gm, '$1');
}
