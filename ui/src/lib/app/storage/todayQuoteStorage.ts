// The daily quote's marks in local storage: the day's entry and whether the day's prompt was closed. Both are
// written once a day and never removed; a new date simply uses new keys.
import { asQuote, type DailyQuote } from '../rules/dailyQuote';

export interface TodayQuoteEntry {
  quote: DailyQuote;
  /** No other quote can be offered instead. */
  shuffleDisabled: boolean;
}

const entryKey = (localDate: string) => `app_today_quote_${localDate}`;
const ackKey = (localDate: string) => `app_quote_ack_${localDate}`;

/** The cached entry of the date, when it holds a quote with text. */
export function readTodayQuoteEntry(localDate: string): TodayQuoteEntry | null {
  const text = localStorage.getItem(entryKey(localDate));
  if (text === null) return null;
  try {
    const parsed = JSON.parse(text) as { quote?: unknown; shuffleDisabled?: unknown } | null;
    const quote = asQuote(parsed?.quote);
    return quote ? { quote, shuffleDisabled: parsed?.shuffleDisabled === true } : null;
  } catch {
    return null;
  }
}

export function writeTodayQuoteEntry(localDate: string, entry: TodayQuoteEntry): void {
  localStorage.setItem(entryKey(localDate), JSON.stringify(entry));
}

/** Whether the day's prompt was shown and closed; any stored value counts. */
export function isTodayQuoteAcknowledged(localDate: string): boolean {
  return localStorage.getItem(ackKey(localDate)) !== null;
}

export function markTodayQuoteAcknowledged(localDate: string): void {
  localStorage.setItem(ackKey(localDate), '1');
}
