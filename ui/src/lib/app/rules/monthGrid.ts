// The calendar's month: its grid of day cells (weeks start on Sunday) and the texts that name months and days.
import { localMidnight } from './taskRules';

export const WEEKDAY_HEADERS = ['日', '一', '二', '三', '四', '五', '六'] as const;

/** The first day of the month of `date`, at local midnight. */
export function monthStart(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), 1);
}

/** The first day of the month `months` after the month of `date`. */
export function addMonths(date: Date, months: number): Date {
  return new Date(date.getFullYear(), date.getMonth() + months, 1);
}

/**
 * The month's cells in reading order: an empty cell (null) for each weekday before the first day, every day
 * of the month at local midnight, then empty cells up to a whole number of weeks.
 */
export function monthGridCells(month: Date): (Date | null)[] {
  const first = monthStart(month);
  const length = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  const cells: (Date | null)[] = Array.from({ length: first.getDay() }, () => null);
  for (let day = 1; day <= length; day++) cells.push(new Date(first.getFullYear(), first.getMonth(), day));
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}

export function isSameLocalDay(a: Date, b: Date): boolean {
  return localMidnight(a).getTime() === localMidnight(b).getTime();
}

/** "2026年3月". */
export function formatMonthTitle(month: Date): string {
  return `${month.getFullYear()}年${month.getMonth() + 1}月`;
}

/** A day cell's accessible name: "3月8日", and "3月8日，今天" for today. */
export function dayCellLabel(day: Date, today: Date): string {
  const label = `${day.getMonth() + 1}月${day.getDate()}日`;
  return isSameLocalDay(day, today) ? `${label}，今天` : label;
}

const DAY_HEADING = new Intl.DateTimeFormat('zh-CN', { month: 'long', day: 'numeric', weekday: 'long' });

/** The heading over a day's tasks: "6月15日星期一". */
export function formatDayHeading(day: Date): string {
  return DAY_HEADING.format(day);
}
