// The signed-in session and the last sign-in e-mail, kept in the web view's local storage.

export const AUTH_SESSION_KEY = 'app_auth_session';
export const LAST_LOGIN_EMAIL_KEY = 'app_last_login_email';
export const APP_SESSION_EXPIRED_EVENT = 'app:session-expired';

export interface PersistedAuth {
  accessToken: string;
  refreshToken: string;
  userEmail: string;
  userId: number;
  hasPassword: boolean;
  userPhone: string | null;
}

/** The token pair the service answers to sign-in, registration and refresh. */
export interface AuthTokensResponse {
  accessToken: string;
  refreshToken: string;
  user: {
    id: number;
    email: string;
    phone?: string | null;
    hasPassword?: boolean;
    avatarUrl?: string | null;
  };
}

/** The stored session, or null when there is none or its text is not a JSON object. Fields are not checked. */
export function loadPersistedAuth(): PersistedAuth | null {
  const raw = localStorage.getItem(AUTH_SESSION_KEY);
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    return parsed !== null && typeof parsed === 'object' ? (parsed as PersistedAuth) : null;
  } catch {
    return null;
  }
}

export function persistAuth(session: PersistedAuth): void {
  // fields written in a fixed order, whatever order the caller built them in
  const value: PersistedAuth = {
    accessToken: session.accessToken,
    refreshToken: session.refreshToken,
    userEmail: session.userEmail,
    userId: session.userId,
    hasPassword: session.hasPassword,
    userPhone: session.userPhone,
  };
  localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(value));
}

export function clearPersistedAuth(): void {
  localStorage.removeItem(AUTH_SESSION_KEY);
}

export function loadLastLoginEmail(): string {
  return (localStorage.getItem(LAST_LOGIN_EMAIL_KEY) ?? '').trim();
}

export function persistLastLoginEmail(email: string): void {
  const trimmed = email.trim();
  if (trimmed !== '') localStorage.setItem(LAST_LOGIN_EMAIL_KEY, trimmed);
}

/** Ends the session for good: storage first, then the window event the auth store listens for. */
export function notifyAppSessionExpired(): void {
  clearPersistedAuth();
  window.dispatchEvent(new Event(APP_SESSION_EXPIRED_EVENT));
}
