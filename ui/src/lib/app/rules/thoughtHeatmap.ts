// The heatmap of writing days: the last nine weeks, Monday to Sunday down each column, up to today.
import { localYmd } from './taskRules';

export interface HeatmapCell {
  /** YYYY-MM-DD, local. */
  date: string;
  count: number;
  /** 0 Monday … 6 Sunday. */
  row: number;
  column: number;
}

export interface HeatmapLayout {
  cells: HeatmapCell[];
  /** The month name above each column that holds the 1st of a month. */
  monthLabels: { column: number; label: string }[];
}

export const HEATMAP_COLUMNS = 9;
export const HEATMAP_WEEKDAY_LABELS: { row: number; label: string }[] = [
  { row: 0, label: '周一' },
  { row: 2, label: '周三' },
  { row: 5, label: '周六' },
];
const MONTH_NAMES = [
  '一月',
  '二月',
  '三月',
  '四月',
  '五月',
  '六月',
  '七月',
  '八月',
  '九月',
  '十月',
  '十一月',
  '十二月',
];

export function heatmapLayout(today: Date, counts: readonly { localDate: string; count: number }[]): HeatmapLayout {
  const byDate = new Map(counts.map((c) => [c.localDate, c.count]));
  const end = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  const mondayOffset = (end.getDay() + 6) % 7;
  const first = new Date(end.getFullYear(), end.getMonth(), end.getDate() - mondayOffset - 56);
  const cells: HeatmapCell[] = [];
  const monthLabels: HeatmapLayout['monthLabels'] = [];
  // step by calendar day, not by 24 hours, so a clock change cannot skip or repeat a day
  for (let i = 0; ; i += 1) {
    const day = new Date(first.getFullYear(), first.getMonth(), first.getDate() + i);
    if (day > end) break;
    const column = Math.floor(i / 7);
    const date = localYmd(day);
    cells.push({ date, count: byDate.get(date) ?? 0, row: i % 7, column });
    if (day.getDate() === 1) monthLabels.push({ column, label: MONTH_NAMES[day.getMonth()] });
  }
  return { cells, monthLabels };
}

/** Opacity of the brand colour for a count; 0 means the empty grey. */
export function heatmapShade(count: number): number {
  if (count <= 0) return 0;
  if (count === 1) return 0.25;
  if (count <= 3) return 0.5;
  return 0.8;
}
