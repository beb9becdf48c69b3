// The daily-quote calls. Each failure has one fixed text; error bodies are not read.
import { appFetch, readResponseBody } from './appFetch';
import { asQuote, isMottoQuote, type DailyQuote } from '../rules/dailyQuote';
import { readTodayQuoteEntry, writeTodayQuoteEntry, type TodayQuoteEntry } from '../storage/todayQuoteStorage';

async function quoteOrNone(path: string, failure: string): Promise<DailyQuote | null> {
  const response = await appFetch(path);
  if (!response.ok) throw new Error(failure);
  if (response.status === 204) return null;
  return asQuote(await readResponseBody(response));
}

/** Today's quote for a local date (YYYY-MM-DD); null when the service has none. */
export function fetchTodayQuote(localDate: string): Promise<DailyQuote | null> {
  return quoteOrNone(`/v1/quotes/today?localDate=${encodeURIComponent(localDate)}`, '加载今日语录失败');
}

/** Another library quote than `excludeId`; null when there is none. */
export function fetchRandomQuote(excludeId?: string | number | null): Promise<DailyQuote | null> {
  const query =
    excludeId === undefined || excludeId === null ? '' : `?excludeId=${encodeURIComponent(String(excludeId))}`;
  return quoteOrNone(`/v1/quotes/random${query}`, '换句失败');
}

/** Tells the service which quote the user saw on that day: a motto by its id, else a library quote. */
export async function ackTodayQuote(localDate: string, quote: DailyQuote): Promise<void> {
  const json =
    isMottoQuote(quote) && quote.mottoId
      ? { localDate, origin: 'motto', mottoId: quote.mottoId }
      : { localDate, quoteId: String(quote.id) };
  const response = await appFetch('/v1/quotes/today/ack', { method: 'POST', json });
  if (!response.ok) throw new Error('确认语录失败');
}

/**
 * Today's entry: the one cached for the date, else the service's quote with whether another one can be offered
 * (never for a motto; for a library quote, when the library has a second one). A day without a quote caches
 * nothing, so the next call asks again; so does a failure, which reaches the caller.
 */
export async function loadTodayQuote(localDate: string): Promise<TodayQuoteEntry | null> {
  const cached = readTodayQuoteEntry(localDate);
  if (cached) return cached;
  const quote = await fetchTodayQuote(localDate);
  if (!quote) return null;
  const shuffleDisabled = isMottoQuote(quote) || (await fetchRandomQuote(quote.id)) === null;
  const entry: TodayQuoteEntry = { quote, shuffleDisabled };
  writeTodayQuoteEntry(localDate, entry);
  return entry;
}
