// The tasks screen's "每日一句" button: today's quote on demand, whatever the daily-quote switch and the day's
// mark say. Closing only closes: nothing is acknowledged and the day is not marked.
import { LoadingOutlined } from '@ant-design/icons';
import { useState } from 'react';
import { isAppSessionExpired } from '../../../lib/app/api/apiErrors';
import { loadTodayQuote } from '../../../lib/app/api/quotesApi';
import { localYmd } from '../../../lib/app/rules/taskRules';
import { DailyQuoteDialog } from './DailyQuoteDialog';
import { useDailyQuoteDialog } from './useDailyQuoteDialog';

/** The icon kit has no quotation mark; this outline matches its line weight. */
function QuoteIcon() {
  return (
    <span role="img" aria-hidden="true" className="anticon">
      <svg viewBox="0 0 24 24" width="1em" height="1em" fill="none" stroke="currentColor" strokeWidth="1.8">
        <path d="M10 7H6.5A1.5 1.5 0 0 0 5 8.5V12h5V7Zm0 5c0 3-1.5 4.5-4 5M19 7h-3.5A1.5 1.5 0 0 0 14 8.5V12h5V7Zm0 5c0 3-1.5 4.5-4 5" />
      </svg>
    </span>
  );
}

/** The button (an icon-sized header button), its error text (shown in red by the screen) and the dialog. */
export function useTodayQuoteButton(className: string) {
  const { dialogProps, show } = useDailyQuoteDialog();
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const open = async () => {
    if (loading) return;
    setLoading(true);
    setError(null);
    try {
      const entry = await loadTodayQuote(localYmd(new Date()));
      if (entry) show(entry);
      else setError('今天还没有可用的名句，请稍后再试。');
    } catch (err) {
      // an ended session says nothing: the shell goes to the sign-in screen
      if (!isAppSessionExpired(err)) setError('无法获取每日一句，请检查网络后重试。');
    } finally {
      setLoading(false);
    }
  };

  const button = (
    <button
      type="button"
      className={className}
      aria-label="每日一句"
      title="每日一句"
      aria-busy={loading}
      onClick={() => void open()}
    >
      {loading ? <LoadingOutlined /> : <QuoteIcon />}
    </button>
  );
  const dialog = <DailyQuoteDialog {...dialogProps} onClose={() => show(null)} />;
  return { button, error, dialog };
}
