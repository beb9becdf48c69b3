import { useCallback, useState } from 'react';
import { formatAppUserError } from '../../lib/app/api/apiErrors';

/**
 * The submit step of the account forms: the form is busy while its call runs; a failure frees it again and
 * shows the error's text, or `fallback` when it has none; an ended session shows nothing (the sign-in
 * redirect takes over). By default the text is the form's own message; `showError` puts it elsewhere.
 */
export function useFormSubmit(fallback: string, showError?: (text: string) => void) {
  const [busy, setBusy] = useState(false);
  const [formMessage, setFormMessage] = useState<string | null>(null);

  /**
   * Runs `action` with the form busy and its message cleared; answers whether it succeeded. On success the
   * form stays busy: the caller goes on to leave the screen.
   */
  const submit = useCallback(
    async (action: () => Promise<unknown>): Promise<boolean> => {
      setFormMessage(null);
      setBusy(true);
      try {
        await action();
        return true;
      } catch (err) {
        const text = formatAppUserError(err, fallback);
        if (text !== null) (showError ?? setFormMessage)(text || fallback);
        setBusy(false);
        return false;
      }
    },
    [fallback, showError],
  );

  return { busy, formMessage, setFormMessage, submit };
}
