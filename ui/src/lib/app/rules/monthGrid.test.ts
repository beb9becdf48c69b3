import { describe, expect, it } from 'vitest';
import { addMonths, dayCellLabel, formatDayHeading, formatMonthTitle, monthGridCells } from './monthGrid';

describe('monthGridCells', () => {
  // leading empty cells, days, trailing empty cells
  it.each([
    ['August 2026 starts on a Saturday and spans six rows', 2026, 8, 6, 31, 5],
    ['February 2026 starts on a Sunday and fills four rows exactly', 2026, 2, 0, 28, 0],
    ['February 2028 has a leap day', 2028, 2, 2, 29, 4],
    ['May 2026 starts on a Friday and spans six rows', 2026, 5, 5, 31, 6],
    ['March 2025 starts on a Saturday', 2025, 3, 6, 31, 5],
  ])('%s', (_, year, month, leading, days, trailing) => {
    const cells = monthGridCells(new Date(year, month - 1, 17));
    expect(cells.length % 7).toBe(0);
    expect(cells.length).toBe(leading + days + trailing);
    expect(cells.slice(0, leading).every((c) => c === null)).toBe(true);
    expect(cells.slice(leading + days).every((c) => c === null)).toBe(true);
    const shown = cells.slice(leading, leading + days);
    expect(shown.map((d) => d?.getDate())).toEqual(Array.from({ length: days }, (_, i) => i + 1));
    // every day at local midnight of its own month, whatever the zone's clock changes
    expect(shown.every((d) => d!.getMonth() === month - 1 && d!.getHours() === 0)).toBe(true);
  });
});

describe('month and day texts', () => {
  it.each([
    [new Date(2026, 2, 1), 0, '2026年3月'],
    [new Date(2026, 11, 1), 1, '2027年1月'],
    [new Date(2026, 0, 1), -1, '2025年12月'],
  ])('%s moved by %i month(s) reads %s', (month, by, expected) => {
    expect(formatMonthTitle(addMonths(month, by))).toBe(expected);
  });

  it.each([
    [new Date(2026, 2, 8), new Date(2026, 2, 9, 10), '3月8日'],
    [new Date(2026, 2, 8), new Date(2026, 2, 8, 23, 59), '3月8日，今天'],
    [new Date(2026, 11, 31), new Date(2026, 11, 31, 0, 0), '12月31日，今天'],
  ])('the cell of %s seen on %s is named %s', (day, now, expected) => {
    expect(dayCellLabel(day, now)).toBe(expected);
  });

  it('writes the day heading with the long month, the day and the long weekday', () => {
    expect(formatDayHeading(new Date(2026, 5, 15))).toBe('6月15日星期一');
  });
});
