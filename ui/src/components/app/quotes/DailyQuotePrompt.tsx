// The once-a-day "与君共勉" prompt on every shell screen. It looks when the sign-in state settles or changes
// and whenever the page becomes visible again (so a new day is noticed after midnight); it shows today's
// quote to a signed-in user who has not closed it yet today, unless switched off on the profile screen.
// Closing marks the day at once and tells the service which quote was shown first. It never shows an error.
import { useCallback, useEffect, useRef } from 'react';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { ackTodayQuote, loadTodayQuote } from '../../../lib/app/api/quotesApi';
import type { DailyQuote } from '../../../lib/app/rules/dailyQuote';
import { localYmd } from '../../../lib/app/rules/taskRules';
import { PREF_DAILY_QUOTE_ENABLED, readPrefFlag } from '../../../lib/app/storage/prefs';
import { isTodayQuoteAcknowledged, markTodayQuoteAcknowledged } from '../../../lib/app/storage/todayQuoteStorage';
import { DailyQuoteDialog } from './DailyQuoteDialog';
import { useDailyQuoteDialog } from './useDailyQuoteDialog';

export function DailyQuotePrompt() {
  const { ready, isAuthenticated } = useAuth();
  const { dialogProps, show } = useDailyQuoteDialog();
  // a check runs until its dialog closes; another one meanwhile is dropped
  const busy = useRef(false);
  const firstShown = useRef<DailyQuote | null>(null);
  const signedIn = useRef(false);

  const check = useCallback(async () => {
    if (busy.current || !signedIn.current || !readPrefFlag(PREF_DAILY_QUOTE_ENABLED, true)) return;
    const date = localYmd(new Date());
    if (isTodayQuoteAcknowledged(date)) return;
    busy.current = true;
    let entry = null;
    try {
      entry = await loadTodayQuote(date);
    } catch {
      // silent: the next time the page becomes visible it tries again
    }
    if (!entry || !signedIn.current) {
      busy.current = false;
      return;
    }
    firstShown.current = entry.quote;
    show(entry);
  }, [show]);

  useEffect(() => {
    signedIn.current = ready && isAuthenticated;
    if (ready) void check();
  }, [ready, isAuthenticated, check]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') void check();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [check]);

  const close = () => {
    show(null);
    const date = localYmd(new Date());
    const quote = firstShown.current;
    firstShown.current = null;
    if (quote) ackTodayQuote(date, quote).catch(() => undefined);
    markTodayQuoteAcknowledged(date);
    busy.current = false;
  };

  return <DailyQuoteDialog {...dialogProps} onClose={close} />;
}
