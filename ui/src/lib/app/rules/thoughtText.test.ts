import { describe, expect, it } from 'vitest';
import { plainTextFromHtml, thoughtTagLabel } from './thoughtText';

describe('plainTextFromHtml', () => {
  it.each([
    ['<p>一行</p><p>两行</p>', '一行\n两行'],
    ['<p>上<br>下</p>', '上\n下'],
    ['<p>a</p><p></p><p></p><p></p><p>b</p>', 'a\nb'],
    ['<p><strong>粗</strong>&nbsp;<em>斜</em></p>', '粗 斜'],
    ['<h1>题</h1><ul><li><p>项</p></li></ul>', '题项'],
    ['<p>行尾空格   </p><p>下一行</p>', '行尾空格\n下一行'],
    // what the editor holds for a body with nothing to read: refused before saving
    ['<p></p>', ''],
    ['<p>   </p><p></p>', ''],
    ['<p><br><br></p>', ''],
    ['<p>&nbsp;&nbsp;</p>', ''],
    ['<p> x </p>', 'x'],
  ])('%s → %j', (html, plain) => {
    expect(plainTextFromHtml(html)).toBe(plain);
  });
});

describe('thoughtTagLabel', () => {
  it.each([
    [{ name: '读书', emoji: '📚' }, '📚 读书'],
    [{ name: '读书', emoji: '' }, '读书'],
    [{ name: '读书', emoji: null }, '读书'],
  ])('%j → %s', (tag, label) => {
    expect(thoughtTagLabel(tag)).toBe(label);
  });
});
