// How failures of service calls become texts for the user.

/** The marker raised when a 401 cannot be cured by a token refresh. Its message is never shown. */
export class AppSessionExpiredError extends Error {
  constructor() {
    super('__app_session_expired__');
    this.name = 'AppSessionExpiredError';
  }
}

export function isAppSessionExpired(err: unknown): err is AppSessionExpiredError {
  return err instanceof AppSessionExpiredError;
}

/** A non-2xx answer; the message is already the user text (the body's `error` or the caller's fallback). */
export class AppRequestError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'AppRequestError';
    this.status = status;
  }
}

/** The body's `error` text when it is a non-blank string (returned as sent), else the fallback. */
export function parseApiError(body: unknown, fallback: string): string {
  if (body !== null && typeof body === 'object' && !Array.isArray(body)) {
    const error = (body as { error?: unknown }).error;
    if (typeof error === 'string' && error.trim() !== '') return error;
  }
  return fallback;
}

/**
 * The text to show for a caught failure: null for an ended session (the sign-in redirect takes over), the
 * message of any other error, the fallback for a thrown non-error.
 */
export function formatAppUserError(err: unknown, fallback = '操作失败'): string | null {
  if (isAppSessionExpired(err)) return null;
  if (err instanceof Error) return err.message;
  return fallback;
}
