import { describe, expect, it } from 'vitest';
import {
  defaultReportAnchor,
  formatReportPeriod,
  latestReportAnchor,
  validateReportAnchor,
  type ReportGranularity,
} from './reportPeriods';

// instants in UTC; the rules must not depend on the local zone the suite runs in
const at = (iso: string) => new Date(iso);
const MONDAY = at('2026-06-08T00:30:00Z');
const NEW_YEAR = at('2027-01-01T08:00:00Z');
const MAY_1 = at('2026-05-01T23:59:00Z');
const MAY_2 = at('2026-05-02T00:00:00Z');
const MAY_4 = at('2026-05-04T12:00:00Z');

describe('latest and default report anchors', () => {
  it.each<[string, Date, ReportGranularity, string, string | null]>([
    ['a Monday: the day before', MONDAY, 'day', '2026-06-07', '2026-06-07'],
    ['a Monday: last week ends on Sunday', MONDAY, 'week', '2026-06-07', '2026-06-07'],
    ['a Monday: last month', MONDAY, 'month', '2026-05-31', '2026-05-31'],
    ['a Monday: last year is before the first report', MONDAY, 'year', '2025-12-31', null],
    ['1 January: last year', NEW_YEAR, 'year', '2026-12-31', '2026-12-31'],
    ['1 January: last month is December', NEW_YEAR, 'month', '2026-12-31', '2026-12-31'],
    ['1 January: the week so far (Mon 28 Dec) ended on Sunday 27 Dec', NEW_YEAR, 'week', '2026-12-27', '2026-12-27'],
    ['1 May: no day yet', MAY_1, 'day', '2026-04-30', null],
    ['1 May: no week yet', MAY_1, 'week', '2026-04-26', null],
    ['1 May: no month yet', MAY_1, 'month', '2026-04-30', null],
    ['2 May: exactly one day', MAY_2, 'day', '2026-05-01', '2026-05-01'],
    ['2 May: still no week', MAY_2, 'week', '2026-04-26', null],
    ['Monday 4 May: the week of 27 April to 3 May', MAY_4, 'week', '2026-05-03', '2026-05-03'],
  ])('%s', (_, now, granularity, latest, fallback) => {
    expect(latestReportAnchor(granularity, now)).toBe(latest);
    expect(defaultReportAnchor(granularity, now)).toBe(fallback);
  });
});

describe('validateReportAnchor', () => {
  const NOT_ENDED = '只能查看已结束的日 / 周 / 月 / 年';
  it.each<[string, Date, ReportGranularity, string, string]>([
    ['a real date passes', MONDAY, 'day', '2026-06-07', 'ok 2026-06-07'],
    ['a Sunday names its own week', MONDAY, 'week', '2026-06-07', 'ok 2026-06-07'],
    ['today is no ended day', MONDAY, 'day', '2026-06-08', NOT_ENDED],
    ['this week is not ended', MONDAY, 'week', '2026-06-08', NOT_ENDED],
    ['this month is not ended', MONDAY, 'month', '2026-06-01', NOT_ENDED],
    ['31 December on 1 January is a whole year', NEW_YEAR, 'year', '2026-12-31', 'ok 2026-12-31'],
    ['1 January itself is not', NEW_YEAR, 'day', '2027-01-01', NOT_ENDED],
    ['the first report day', MAY_2, 'day', '2026-05-01', 'ok 2026-05-01'],
    ['before the first report day', MAY_2, 'day', '2026-04-30', '2026-05-01 之前暂无报表'],
    ['1 May on 1 May', MAY_1, 'day', '2026-05-01', NOT_ENDED],
    ['any day of the first week on 4 May', MAY_4, 'week', '2026-05-01', 'ok 2026-05-01'],
    ['a week that is still running on 2 May', MAY_2, 'week', '2026-05-01', NOT_ENDED],
    ['30 February', MONDAY, 'day', '2026-02-30', '日期格式无效'],
    ['month 13', MONDAY, 'day', '2026-13-01', '日期格式无效'],
    ['a date without leading zeros', MONDAY, 'day', '2026-5-1', '日期格式无效'],
    ['no date at all', MONDAY, 'day', '', '日期格式无效'],
  ])('%s', (_, now, granularity, text, expected) => {
    const check = validateReportAnchor(granularity, text, now);
    expect(check.ok ? `ok ${check.anchor}` : check.message).toBe(expected);
  });
});

describe('formatReportPeriod', () => {
  it.each<[ReportGranularity, string, string]>([
    ['day', '2026-05-04', '2026年5月4日'],
    ['week', '2026-05-03', '2026年4月27日 至 2026年5月3日'],
    ['week', '2026-05-04', '2026年5月4日 至 2026年5月10日'],
    ['week', '2026-12-31', '2026年12月28日 至 2027年1月3日'],
    ['month', '2026-05-31', '2026年5月'],
    ['year', '2026-05-31', '2026年'],
  ])('%s of %s', (granularity, anchor, label) => {
    expect(formatReportPeriod(granularity, anchor)).toBe(label);
  });
});
