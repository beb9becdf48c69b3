import { describe, expect, it } from 'vitest';
import {
  CANVAS_CHOICES,
  cardPadding,
  cardText,
  clampCustomSize,
  defaultFontSize,
  parseHexColor,
  shareFileName,
} from './shareCard';

describe('share card measures', () => {
  it.each([
    [{ width: 100, height: 2000 }, { width: 240, height: 1280 }, 27],
    [{ width: 360.4, height: 639.6 }, { width: 360, height: 640 }, 40],
    [{ width: 720, height: 1280 }, { width: 720, height: 1280 }, 48],
    [{ width: Number.NaN, height: 240 }, { width: 240, height: 240 }, 27],
  ])('custom %j becomes %j with a margin of %i', (typed, size, padding) => {
    const clamped = clampCustomSize(typed);
    expect(clamped).toEqual(size);
    expect(cardPadding(clamped)).toBe(padding);
  });

  it('sizes the default font for the 9:16 canvas at 20', () => {
    expect(defaultFontSize(CANVAS_CHOICES[0].size)).toBe(20);
  });

  it.each([
    ['#ff8800', '#FF8800'],
    ['ff8800', '#FF8800'],
    [' #AbCdEf ', '#ABCDEF'],
    ['#fff', null],
    ['red', null],
    ['#ff88001', null],
  ])('colour %j → %j', (text, colour) => {
    expect(parseHexColor(text)).toBe(colour);
  });

  it.each([
    ['正文', '正文'],
    ['', '（无内容）'],
    ['  \n ', '（无内容）'],
  ])('card text of %j', (plain, text) => {
    expect(cardText(plain)).toBe(text);
  });

  it('names the file by the local creation day', () => {
    const createdAt = new Date(2026, 0, 5, 23, 59).toISOString();
    expect(shareFileName(createdAt)).toBe('思考-20260105.png');
  });
});
