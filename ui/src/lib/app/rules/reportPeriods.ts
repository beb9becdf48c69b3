// Which periods a task report may be asked for, and how they are named. Report periods are UTC calendar
// periods (weeks from Monday); only ended periods from REPORT_MIN_ANCHOR on have a report.

export type ReportGranularity = 'day' | 'week' | 'month' | 'year';

export const REPORT_GRANULARITIES: readonly ReportGranularity[] = ['day', 'week', 'month', 'year'];
export const REPORT_MIN_ANCHOR = '2026-05-01';

const DAY_MS = 86_400_000;

export function isReportGranularity(value: unknown): value is ReportGranularity {
  return typeof value === 'string' && (REPORT_GRANULARITIES as readonly string[]).includes(value);
}

/** The instant's UTC date as YYYY-MM-DD. */
function utcYmd(at: Date): string {
  return at.toISOString().slice(0, 10);
}

/** Midnight UTC of a YYYY-MM-DD date, or null when the text names no real date. */
function parseYmd(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  const date = new Date(Date.UTC(year, month - 1, day));
  // Date.UTC rolls 2026-02-30 over into March
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return date;
}

export interface ReportPeriod {
  start: Date;
  endExclusive: Date;
}

/** The period containing a date (a UTC midnight). */
function periodOf(granularity: ReportGranularity, date: Date): ReportPeriod {
  const year = date.getUTCFullYear();
  const month = date.getUTCMonth();
  switch (granularity) {
    case 'day':
      return { start: date, endExclusive: new Date(date.getTime() + DAY_MS) };
    case 'week': {
      // Sunday is the last day of its week
      const sinceMonday = (date.getUTCDay() + 6) % 7;
      const start = new Date(date.getTime() - sinceMonday * DAY_MS);
      return { start, endExclusive: new Date(start.getTime() + 7 * DAY_MS) };
    }
    case 'month':
      return { start: new Date(Date.UTC(year, month, 1)), endExclusive: new Date(Date.UTC(year, month + 1, 1)) };
    case 'year':
      return { start: new Date(Date.UTC(year, 0, 1)), endExclusive: new Date(Date.UTC(year + 1, 0, 1)) };
  }
}

function currentPeriodStart(granularity: ReportGranularity, now: Date): Date {
  return periodOf(granularity, parseYmd(utcYmd(now))!).start;
}

/** The last day of the last ended period, YYYY-MM-DD (it may lie before REPORT_MIN_ANCHOR). */
export function latestReportAnchor(granularity: ReportGranularity, now: Date = new Date()): string {
  return utcYmd(new Date(currentPeriodStart(granularity, now).getTime() - DAY_MS));
}

/** The anchor a screen starts with: the latest allowed one, or null when no period has a report yet. */
export function defaultReportAnchor(granularity: ReportGranularity, now: Date = new Date()): string | null {
  const latest = latestReportAnchor(granularity, now);
  return latest < REPORT_MIN_ANCHOR ? null : latest;
}

export type ReportAnchorCheck = { ok: true; anchor: string } | { ok: false; message: string };

const NOT_ENDED = '只能查看已结束的日 / 周 / 月 / 年';

export function validateReportAnchor(
  granularity: ReportGranularity,
  text: string,
  now: Date = new Date(),
): ReportAnchorCheck {
  const date = parseYmd(text);
  if (!date) return { ok: false, message: '日期格式无效' };
  const anchor = utcYmd(date);
  if (anchor < REPORT_MIN_ANCHOR) return { ok: false, message: '2026-05-01 之前暂无报表' };
  if (anchor > latestReportAnchor(granularity, now)) return { ok: false, message: NOT_ENDED };
  if (periodOf(granularity, date).endExclusive > currentPeriodStart(granularity, now)) {
    return { ok: false, message: NOT_ENDED };
  }
  return { ok: true, anchor };
}

/** 2026-05-04 (UTC midnight) → "2026年5月4日". */
function chineseLongDate(date: Date): string {
  return `${date.getUTCFullYear()}年${date.getUTCMonth() + 1}月${date.getUTCDate()}日`;
}

/** The name of an anchor's period: "2026年5月4日", "2026年4月27日 至 2026年5月3日", "2026年5月", "2026年". */
export function formatReportPeriod(granularity: ReportGranularity, anchor: string): string {
  const date = parseYmd(anchor);
  if (!date) return anchor;
  const { start, endExclusive } = periodOf(granularity, date);
  switch (granularity) {
    case 'day':
      return chineseLongDate(date);
    case 'week':
      return `${chineseLongDate(start)} 至 ${chineseLongDate(new Date(endExclusive.getTime() - DAY_MS))}`;
    case 'month':
      return `${start.getUTCFullYear()}年${start.getUTCMonth() + 1}月`;
    case 'year':
      return `${start.getUTCFullYear()}年`;
  }
}

/** The span a report summary covers, from its first instant to one millisecond before its end, in UTC. */
export function formatSummarySpan(granularity: ReportGranularity, periodStart: string, periodEndExclusive: string) {
  const first = new Date(periodStart);
  const last = new Date(new Date(periodEndExclusive).getTime() - 1);
  if (Number.isNaN(first.getTime()) || Number.isNaN(last.getTime())) return '';
  const span = granularity === 'day' ? chineseLongDate(first) : `${chineseLongDate(first)} 至 ${chineseLongDate(last)}`;
  return `${span}（UTC）`;
}
