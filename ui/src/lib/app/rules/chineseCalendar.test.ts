import { describe, expect, it } from 'vitest';
import lunarFixture from '../../../testing/fixtures/lunar-2026.txt?raw';
import { calendarDayNote, lunarDayName } from './chineseCalendar';

const day = (ymd: string) => {
  const [y, m, d] = ymd.split('-').map(Number);
  return new Date(y, m - 1, d);
};

// How a lunar day number is written, kept apart from the library under test.
const DIGITS = ['', '一', '二', '三', '四', '五', '六', '七', '八', '九', '十'];
function chineseLunarDay(n: number): string {
  if (n <= 10) return `初${DIGITS[n]}`;
  if (n < 20) return `十${DIGITS[n - 10]}`;
  if (n === 20) return '二十';
  if (n < 30) return `廿${DIGITS[n - 20]}`;
  return '三十';
}

describe('lunarDayName', () => {
  const rows = lunarFixture
    .split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => {
      const [date, lunar] = line.split(' ');
      return { date, expected: chineseLunarDay(Number(lunar.split('.')[2])) };
    });

  it('agrees with an independent converter on every day of 2026', () => {
    expect(rows).toHaveLength(365);
    const mismatches = rows
      .map(({ date, expected }) => ({ date, expected, got: lunarDayName(day(date)) }))
      .filter(({ expected, got }) => expected !== got);
    expect(mismatches).toEqual([]);
  });
});

describe('calendarDayNote', () => {
  it.each([
    ['2026-01-01', { text: '元旦', tone: 'festival', semibold: false }],
    ['2026-01-03', { text: '休', tone: 'festival', semibold: false }],
    ['2026-02-15', { text: '休', tone: 'festival', semibold: false }],
    ['2026-02-16', { text: '休', tone: 'festival', semibold: false }],
    ['2026-02-17', { text: '春节', tone: 'festival', semibold: false }],
    ['2026-02-23', { text: '休', tone: 'festival', semibold: false }],
    ['2026-03-03', { text: '元宵', tone: 'festival', semibold: false }],
    ['2026-04-05', { text: '清明', tone: 'festival', semibold: false }],
    ['2026-05-05', { text: '休', tone: 'festival', semibold: false }],
    ['2026-06-19', { text: '端午', tone: 'festival', semibold: false }],
    ['2026-08-19', { text: '七夕', tone: 'festival', semibold: false }],
    ['2026-09-25', { text: '中秋', tone: 'festival', semibold: false }],
    ['2026-10-07', { text: '休', tone: 'festival', semibold: false }],
    ['2026-10-18', { text: '重阳', tone: 'festival', semibold: false }],
    // the days just outside the spans carry their lunar names
    ['2026-02-14', { text: '廿七', tone: 'lunar', semibold: false }],
    ['2026-02-24', { text: '初八', tone: 'lunar', semibold: false }],
    ['2026-02-01', { text: '十四', tone: 'lunar', semibold: false }],
    ['2026-02-02', { text: '十五', tone: 'lunar', semibold: true }],
    ['2026-03-19', { text: '初一', tone: 'lunar', semibold: true }],
    ['2026-12-31', { text: '廿三', tone: 'lunar', semibold: false }],
    // other years have neither holiday marks nor lunar names
    ['2025-10-01', null],
    ['2025-12-31', null],
    ['2027-01-01', null],
    ['2027-02-06', null],
  ])('%s → %j', (date, expected) => {
    expect(calendarDayNote(day(date))).toEqual(expected);
  });
});
