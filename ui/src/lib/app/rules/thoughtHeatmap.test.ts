import { describe, expect, it } from 'vitest';
import { heatmapLayout, heatmapShade } from './thoughtHeatmap';

describe('heatmapLayout', () => {
  it.each([
    // today, cells, first day (a Monday eight weeks before this week's), last column
    ['a Monday', new Date(2026, 2, 16, 23, 30), 57, '2026-01-19', 8],
    ['a Sunday', new Date(2026, 2, 22, 0, 5), 63, '2026-01-19', 8],
    ['a Wednesday', new Date(2026, 2, 18, 12, 0), 59, '2026-01-19', 8],
  ])('on %s', (_, today, count, first, lastColumn) => {
    const { cells } = heatmapLayout(today, []);
    expect(cells).toHaveLength(count);
    expect(cells[0]).toMatchObject({ date: first, row: 0, column: 0 });
    const last = cells[cells.length - 1];
    expect(last.column).toBe(lastColumn);
    expect(last.row).toBe((today.getDay() + 6) % 7);
  });

  it('fills weeks down the columns across a month boundary and names the month above its first day', () => {
    // Monday 2026-03-02: the grid runs from Monday 2026-01-05
    const { cells, monthLabels } = heatmapLayout(new Date(2026, 2, 2, 9, 0), [
      { localDate: '2026-02-28', count: 1 },
      { localDate: '2026-03-01', count: 4 },
      { localDate: '2025-12-31', count: 9 },
    ]);
    expect(cells[0].date).toBe('2026-01-05');
    const at = (date: string) => cells.find((c) => c.date === date);
    expect(at('2026-02-28')).toMatchObject({ count: 1, row: 5, column: 7 });
    expect(at('2026-03-01')).toMatchObject({ count: 4, row: 6, column: 7 });
    expect(at('2026-03-02')).toMatchObject({ count: 0, row: 0, column: 8 });
    expect(at('2026-02-01')).toMatchObject({ row: 6, column: 3 });
    // a date outside the grid is not drawn
    expect(at('2025-12-31')).toBeUndefined();
    expect(monthLabels).toEqual([
      { column: 3, label: '二月' },
      { column: 7, label: '三月' },
    ]);
  });

  it('gives every day one cell across a clock change', () => {
    // the US spring-forward Sunday 2026-03-08 lies inside this grid
    const { cells } = heatmapLayout(new Date(2026, 2, 15, 12, 0), []);
    const dates = cells.map((c) => c.date);
    expect(new Set(dates).size).toBe(dates.length);
    expect(dates).toContain('2026-03-08');
    expect(dates).toContain('2026-03-09');
    expect(cells).toHaveLength(63);
  });
});

describe('heatmapShade', () => {
  it.each([
    [0, 0],
    [1, 0.25],
    [2, 0.5],
    [3, 0.5],
    [4, 0.8],
    [40, 0.8],
  ])('%i → %f', (count, shade) => {
    expect(heatmapShade(count)).toBe(shade);
  });
});
