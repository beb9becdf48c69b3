// What a calendar day carries under its number: a public-holiday mark or the Chinese lunar day. Holidays are
// known for 2026 only, and lunar names are shown for that year alone, so other years show just the numbers.
import { Solar } from 'lunar-javascript';
import { localYmd } from './taskRules';

const MARKED_YEAR = 2026;

interface HolidaySpan {
  label: string;
  /** First and last rest day, YYYY-MM-DD. */
  from: string;
  to: string;
  /** The rest day that shows the label; the others show "休". */
  labelDay: string;
}

const HOLIDAYS_2026: readonly HolidaySpan[] = [
  { label: '元旦', from: '2026-01-01', to: '2026-01-03', labelDay: '2026-01-01' },
  { label: '春节', from: '2026-02-15', to: '2026-02-23', labelDay: '2026-02-17' },
  { label: '清明', from: '2026-04-04', to: '2026-04-06', labelDay: '2026-04-05' },
  { label: '劳动节', from: '2026-05-01', to: '2026-05-05', labelDay: '2026-05-01' },
  { label: '端午', from: '2026-06-19', to: '2026-06-21', labelDay: '2026-06-19' },
  { label: '中秋', from: '2026-09-25', to: '2026-09-27', labelDay: '2026-09-25' },
  { label: '国庆', from: '2026-10-01', to: '2026-10-07', labelDay: '2026-10-01' },
];

/** Labelled days that are not rest days. */
const FESTIVALS_2026: readonly { label: string; day: string }[] = [
  { label: '元宵', day: '2026-03-03' },
  { label: '七夕', day: '2026-08-19' },
  { label: '重阳', day: '2026-10-18' },
];

const REST_DAY = '休';

/** YYYY-MM-DD → the text under the number: a holiday or festival label, or "休". */
const HOLIDAY_MARKS: ReadonlyMap<string, string> = (() => {
  const marks = new Map<string, string>();
  for (const span of HOLIDAYS_2026) {
    // stepping through UTC dates keeps the table independent of the local zone
    for (let ms = Date.parse(span.from); ms <= Date.parse(span.to); ms += 86_400_000) {
      const day = new Date(ms).toISOString().slice(0, 10);
      marks.set(day, day === span.labelDay ? span.label : REST_DAY);
    }
  }
  for (const { label, day } of FESTIVALS_2026) if (!marks.has(day)) marks.set(day, label);
  return marks;
})();

/** The lunar day of a date in its Chinese form ("初一" … "三十"); null when the conversion fails. */
export function lunarDayName(date: Date): string | null {
  try {
    return (
      Solar.fromYmd(date.getFullYear(), date.getMonth() + 1, date.getDate())
        .getLunar()
        .getDayInChinese() || null
    );
  } catch {
    return null;
  }
}

export interface DayNote {
  text: string;
  /** Holiday marks are drawn in the festival colour, lunar days in the secondary text colour. */
  tone: 'festival' | 'lunar';
  /** The first and fifteenth of a lunar month stand out. */
  semibold: boolean;
}

/** The small line under a day's number, first match wins: holiday label, "休", lunar day; else nothing. */
export function calendarDayNote(day: Date): DayNote | null {
  if (day.getFullYear() !== MARKED_YEAR) return null;
  const mark = HOLIDAY_MARKS.get(localYmd(day));
  if (mark !== undefined) return { text: mark, tone: 'festival', semibold: false };
  const lunar = lunarDayName(day);
  if (lunar === null) return null;
  return { text: lunar, tone: 'lunar', semibold: lunar === '初一' || lunar === '十五' };
}
