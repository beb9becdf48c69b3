// What the daily-quote dialog shows and its shuffle action, shared by the automatic prompt and the tasks
// screen's button: "换一句" replaces the quote on display with another library quote.
import { useCallback, useRef, useState } from 'react';
import { fetchRandomQuote } from '../../../lib/app/api/quotesApi';
import type { DailyQuote } from '../../../lib/app/rules/dailyQuote';
import type { TodayQuoteEntry } from '../../../lib/app/storage/todayQuoteStorage';

export function useDailyQuoteDialog() {
  const [shown, setShown] = useState<TodayQuoteEntry | null>(null);
  const displayed = useRef<DailyQuote | null>(null);

  const show = useCallback((entry: TodayQuoteEntry | null) => {
    displayed.current = entry?.quote ?? null;
    setShown(entry);
  }, []);

  const shuffle = useCallback(async () => {
    const next = await fetchRandomQuote(displayed.current?.id);
    if (next && displayed.current) {
      displayed.current = next;
      setShown((s) => (s ? { ...s, quote: next } : s));
    }
    return next;
  }, []);

  return {
    /** Props for `DailyQuoteDialog`, apart from `onClose`. */
    dialogProps: { quote: shown?.quote ?? null, shuffleDisabled: shown?.shuffleDisabled ?? false, onShuffle: shuffle },
    show,
  };
}
