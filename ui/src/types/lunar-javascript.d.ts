// The part of lunar-javascript (which ships no types) that the calendar uses.
declare module 'lunar-javascript' {
  export interface Lunar {
    /** The lunar day in its Chinese form: "初一" … "三十". */
    getDayInChinese(): string;
  }
  export interface Solar {
    getLunar(): Lunar;
  }
  export const Solar: {
    /** A Gregorian date; the month is 1-based. */
    fromYmd(year: number, month: number, day: number): Solar;
  };
}
