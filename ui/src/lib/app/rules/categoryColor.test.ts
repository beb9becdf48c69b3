import { describe, expect, it } from 'vitest';
import { category } from '../../../testing/taskFixtures';
import { CATEGORY_PALETTE, categoryColor, parseTypedCategoryColor, pickCategoryColor } from './categoryColor';

describe('categoryColor', () => {
  const categories = [category('1', '工作', '#123ABC'), category('2', '学习', null), category('3', 'Home', '')];

  it.each([
    ['an empty name', '', '#576B95'],
    ['an all-blank name', '   ', '#576B95'],
    ['no name at all', null, '#576B95'],
    ['a category with a colour', '工作', '#123ABC'],
    ['a name matched after trimming', '  工作 ', '#123ABC'],
    ['a category whose colour is null: its hash colour', '学习', '#FA5151'],
    ['a category whose colour is empty: its hash colour', 'Home', categoryColor('Home', [])],
    ['a name matched only by exact case: no match, hash colour', '工作X', categoryColor('工作X', [])],
    ['a deleted category: its hash colour', 'ba', '#FF9800'],
    // weighted by UTF-16 code units, so a character outside the basic plane counts as two units
    ['a name outside the basic plane', '𠀀', '#576B95'],
  ])('%s', (_, name, expected) => {
    expect(categoryColor(name, categories)).toBe(expected);
  });

  it('gives every unknown name one of the first seven palette colours', () => {
    for (const name of ['a', '家', 'Something long', '重要 项目', '🙂']) {
      expect(CATEGORY_PALETTE.slice(0, 7)).toContain(categoryColor(name, []));
    }
  });
});

describe('pickCategoryColor', () => {
  it.each<[string, string[], string | undefined, string]>([
    ['nothing used: the first colour', [], undefined, '#576B95'],
    ['the first free colour, compared without case', ['#576b95', '#FA5151'], undefined, '#FFC300'],
    ['a gap further on', CATEGORY_PALETTE.filter((c) => c !== '#FF9800'), undefined, '#FF9800'],
    ['colours outside the palette leave it free', ['#000000', 'nonsense'], undefined, '#576B95'],
    // with every palette colour taken each one is at distance 0 from a used colour, so the first wins the tie
    [
      'all fourteen used: the earliest of the farthest',
      CATEGORY_PALETTE.map((c) => c.toLowerCase()),
      undefined,
      '#576B95',
    ],
    ['a custom colour is upper-cased', ['#576B95'], '#a1b2c3', '#A1B2C3'],
  ])('%s', (_, used, custom, expected) => {
    expect(pickCategoryColor(used, custom)).toBe(expected);
  });

  it.each(['a1b2c3', '#abc', '#GGGGGG', '#a1b2c3 '])('refuses the custom colour %j', (custom) => {
    expect(() => pickCategoryColor([], custom)).toThrow('颜色格式无效');
  });
});

describe('parseTypedCategoryColor', () => {
  it.each<[string, string | null]>([
    ['07c160', '#07C160'],
    ['  #a1B2c3  ', '#A1B2C3'],
    ['#FFFFFF', '#FFFFFF'],
    ['xyz', null],
    ['#abc', null],
    ['##07c160', null],
    ['07c1600', null],
    ['', null],
  ])('%j gives %j', (text, expected) => {
    expect(parseTypedCategoryColor(text)).toBe(expected);
  });
});
