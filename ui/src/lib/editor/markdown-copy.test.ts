import { describe, expect, it } from 'vitest';
import { markdownToHtml, markdownToPlainText } from './markdown-copy';

describe('markdownToHtml', () => {
  it.each<[string, string, string]>([
    ['inline marks in a paragraph', '**bold** and *it*', '<p><strong>bold</strong> and <em>it</em></p>'],
    ['underscores inside a word stay', 'snake_case_name', '<p>snake_case_name</p>'],
    ['underscore emphasis between words', 'an _aside_ here', '<p>an <em>aside</em> here</p>'],
    ['bold italic, double underscore and strike', '***both*** __strong__ ~~gone~~', '<p><strong><em>both</em></strong> <strong>strong</strong> <del>gone</del></p>'],
    ['emphasis inside inline code is converted too', '`a *b* c`', '<p><code>a <em>b</em> c</code></p>'],
    ['an image line is a "!" and a link', '![alt](a.png)', '<p>!<a href="a.png">alt</a></p>'],
    ['a blank line', '', '<br>'],
    ['a line of blanks', '  \t', '<br>'],
    ['a quote', '> quote', '<blockquote>quote</blockquote>'],
    ['a quote sign without its blank is a paragraph', '>quote', '<p>>quote</p>'],
    ['headings by their number of signs', '# One\n###### Six', '<h1>One</h1>\n<h6>Six</h6>'],
    ['seven signs are no heading', '####### Seven', '<p>####### Seven</p>'],
    ['raw HTML passes through unescaped', 'a <b>b</b> & c', '<p>a <b>b</b> & c</p>'],
    ['a fence is paragraphs', '```\ncode\n```', '<p>```</p>\n<p>code</p>\n<p>```</p>'],
  ])('%s', (_what, markdown, html) => {
    expect(markdownToHtml(markdown)).toBe(html);
  });

  it('closes each list before the next kind opens, and at the end', () => {
    expect(markdownToHtml('- one\n1. two\n* three')).toBe('<ul>\n<li>one</li>\n</ul>\n<ol>\n<li>two</li>\n</ol>\n<ul>\n<li>three</li>\n</ul>');
  });

  it('keeps one list across its items, flattening indentation, and closes it before other lines', () => {
    expect(markdownToHtml('- a\n  + b\n10. c\n\ntext')).toBe('<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<ol>\n<li>c</li>\n</ol>\n<br>\n<p>text</p>');
  });
});

describe('markdownToPlainText', () => {
  it.each<[string, string, string]>([
    ['a heading', '## Title', 'Title'],
    ['a bullet', '- item', 'item'],
    ['a numbered step keeps its indentation', '  2. step', '  step'],
    ['a link', '[site](u)', 'site'],
    ['a quote with and without its blank', '> a\n>b', 'a\nb'],
    ['inline marks', '***x*** **b** __s__ *i* _e_ ~~d~~ `c`', 'x b s i e d c'],
    ['underscores inside a word stay', 'snake_case_name', 'snake_case_name'],
    ['marks do not pair across lines', '*a\nb*', '*a\nb*'],
    ['inline code may span lines', '`a\nb`', 'a\nb'],
    ['a heading sign alone on its line takes the line break', '#\nnext', 'next'],
  ])('%s', (_what, markdown, plain) => {
    expect(markdownToPlainText(markdown)).toBe(plain);
  });
});
