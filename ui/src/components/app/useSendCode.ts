import { useState } from 'react';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import { CODE_RESEND_SECONDS } from '../../lib/app/api/authApi';
import { useCountdown } from './useCountdown';

/**
 * The send-code button of a form: busy while the code is asked for, then a countdown until another may be.
 * A failure shows the error's text (or `fallback`) through `showError`; an ended session shows nothing (the
 * sign-in redirect takes over).
 */
export function useSendCode(fallback: string, showError: (text: string | null) => void) {
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [countdown, startCountdown] = useCountdown();

  /** Runs `send`; one that answers false sent nothing (it has said why), so no countdown starts. */
  const sendCode = async (send: () => Promise<boolean | void>) => {
    if (sending || countdown > 0) return;
    showError(null);
    setSending(true);
    try {
      if ((await send()) === false) return;
      setSent(true);
      startCountdown(CODE_RESEND_SECONDS);
    } catch (err) {
      const text = formatAppUserError(err, fallback);
      if (text !== null) showError(text || fallback);
    } finally {
      setSending(false);
    }
  };

  return {
    sending,
    /** Whole seconds until another code may be asked for; 0 when it may. */
    countdown,
    /** A code went out at least once. */
    sent,
    /** The button waits: a code is being asked for, or the countdown runs. */
    waiting: sending || countdown > 0,
    sendCode,
  };
}
