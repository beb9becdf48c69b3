import { describe, expect, it } from 'vitest';
import { sanitizeThoughtHtml } from './safeHtml';

describe('sanitizeThoughtHtml', () => {
  it('keeps the editor formatting', () => {
    const html =
      '<h1>题</h1><h2>副</h2><p><strong>粗</strong><em>斜</em><u>线</u><s>删</s></p><ol><li><p>一</p></li></ol><ul><li><p>二</p></li></ul>';
    expect(sanitizeThoughtHtml(html)).toBe(html);
  });

  it.each([
    ['<p>a</p><script>alert(1)</script>', '<p>a</p>'],
    ['<img src="x" onerror="alert(1)"><p>b</p>', '<p>b</p>'],
    ['<p onclick="alert(1)" style="color:red">c</p>', '<p>c</p>'],
    ['<a href="javascript:alert(1)">d</a>', '<a>d</a>'],
    ['<a href="data:text/html,<script>alert(1)</script>">e</a>', '<a>e</a>'],
    ['<a href=" JaVaScRiPt:alert(1)">f</a>', '<a>f</a>'],
    ['<iframe src="https://example.com"></iframe><p>g</p>', '<p>g</p>'],
    ['<svg><script>alert(1)</script></svg><p>h</p>', '<p>h</p>'],
  ])('%s → %s', (html, safe) => {
    expect(sanitizeThoughtHtml(html)).toBe(safe);
  });

  it('opens a plain web link in a new window without a referrer', () => {
    expect(sanitizeThoughtHtml('<a href="https://example.com">x</a>')).toBe(
      '<a href="https://example.com" target="_blank" rel="noopener noreferrer">x</a>',
    );
  });

  it.each([null, undefined, ''])('answers empty text for %j', (html) => {
    expect(sanitizeThoughtHtml(html)).toBe('');
  });
});
