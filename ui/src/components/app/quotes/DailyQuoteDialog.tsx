// "与君共勉": one quote with its attribution, "换一句" for another library quote, and "共勉" to close.
import { Button } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { isMottoQuote, quoteAttribution, type DailyQuote } from '../../../lib/app/rules/dailyQuote';
import { LazyModal as Modal } from '../lazyWhenOpen';
import './dailyQuote.css';

export interface DailyQuoteDialogProps {
  /** The quote to show; the dialog is open while there is one. */
  quote: DailyQuote | null;
  shuffleDisabled: boolean;
  /** Brings another quote (shown by the caller through `quote`), or null when there is none. */
  onShuffle?: () => Promise<DailyQuote | null>;
  /** Escape and a click outside close it like "共勉". */
  onClose: () => void;
}

export function DailyQuoteDialog({ quote, shuffleDisabled, onShuffle, onClose }: DailyQuoteDialogProps) {
  const [error, setError] = useState<string | null>(null);
  const [shuffling, setShuffling] = useState(false);
  const closeButton = useRef<HTMLButtonElement>(null);
  // the closing animation still shows the last quote
  const [lastQuote, setLastQuote] = useState<DailyQuote | null>(null);
  if (quote && quote !== lastQuote) setLastQuote(quote);
  const shown = quote ?? lastQuote;
  const open = quote !== null;

  useEffect(() => {
    if (open) setError(null);
  }, [open]);

  const shuffle = async () => {
    if (!onShuffle) return;
    setError(null);
    setShuffling(true);
    try {
      if ((await onShuffle()) === null) setError('没有其它名句可换');
    } catch {
      setError('换句失败，请重试');
    } finally {
      setShuffling(false);
    }
  };

  const attribution = shown ? quoteAttribution(shown) : null;
  return (
    <Modal
      open={open}
      title={<div className="daily-quote-title">与君共勉</div>}
      closable={false}
      footer={null}
      centered
      width={440}
      onCancel={onClose}
      afterOpenChange={(visible) => {
        if (visible) closeButton.current?.focus();
      }}
    >
      {shown && (
        <div className="daily-quote">
          <p className="daily-quote-text">{shown.text}</p>
          {attribution && <p className="daily-quote-attribution">{attribution}</p>}
          {error && (
            <p className="daily-quote-error" role="alert">
              {error}
            </p>
          )}
          <div className="daily-quote-actions">
            {!isMottoQuote(shown) && (
              <Button
                loading={shuffling}
                disabled={shuffleDisabled || shuffling || !onShuffle}
                onClick={() => void shuffle()}
              >
                换一句
              </Button>
            )}
            <Button ref={closeButton} type="primary" onClick={onClose}>
              共勉
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
