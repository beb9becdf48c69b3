// The one way the UI calls the service: base address, headers, bearer token, the body rule, and one shared
// token refresh per wave of 401 answers.
import { AppRequestError, AppSessionExpiredError, parseApiError } from './apiErrors';
import {
  clearPersistedAuth,
  loadPersistedAuth,
  notifyAppSessionExpired,
  persistAuth,
  type AuthTokensResponse,
} from '../storage/authSession';

const DEV_API_BASE_URL = 'http://127.0.0.1:3001';

declare global {
  interface Window {
    /** The API root the desktop host hands the page when it runs against another service than the build's. */
    __TALLYWAY_API_ROOT__?: unknown;
  }
}

/**
 * The service API root: the one the host hands the page at start, else the one fixed at build time, else the
 * local service.
 */
export function appApiBaseUrl(): string {
  const handed = typeof window === 'undefined' ? undefined : window.__TALLYWAY_API_ROOT__;
  if (typeof handed === 'string' && handed.trim() !== '') return handed.trim();
  const configured = (import.meta.env.VITE_API_BASE_URL ?? '').trim();
  return configured === '' ? DEV_API_BASE_URL : configured;
}

export interface AppFetchOptions extends RequestInit {
  /** Sent as the JSON body, with `Content-Type: application/json`. */
  json?: unknown;
  /** Send the stored access token and renew it once on 401. Default true. */
  auth?: boolean;
}

export interface AppFetchJsonOptions extends AppFetchOptions {
  /** Error text when the answer carries none; "{status}" is replaced by the HTTP status. */
  errorFallback?: string;
}

function buildRequest(options: AppFetchOptions): RequestInit {
  const { json, auth = true, ...init } = options;
  const headers = new Headers(init.headers);
  headers.set('Accept', 'application/json');
  let body = init.body;
  if (json !== undefined) {
    headers.set('Content-Type', 'application/json');
    body = JSON.stringify(json);
  }
  if (auth) {
    const accessToken = loadPersistedAuth()?.accessToken;
    if (accessToken) headers.set('Authorization', `Bearer ${accessToken}`);
  }
  return { ...init, headers, body };
}

/** Sends a request and answers the raw response; see `appFetchJson` for the usual parsed form. */
export async function appFetch(path: string, options: AppFetchOptions = {}): Promise<Response> {
  const url = appApiBaseUrl() + path;
  const request = buildRequest(options);
  const first = await fetch(url, request);
  if (first.status !== 401 || options.auth === false) return first;

  let answer = first;
  if (await tryRefresh()) {
    const headers = new Headers(request.headers);
    headers.set('Authorization', `Bearer ${loadPersistedAuth()?.accessToken ?? ''}`);
    answer = await fetch(url, { ...request, headers });
  }
  if (answer.status === 401) {
    notifyAppSessionExpired();
    throw new AppSessionExpiredError();
  }
  return answer;
}

/** The body rule: empty or non-JSON text is null, anything else the parsed value. */
export async function readResponseBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const DEFAULT_ERROR_FALLBACK = '请求失败 ({status})';

/** The parsed body of a 2xx answer, or an `AppRequestError` with the user text. */
export async function readJsonAnswer<T>(response: Response, errorFallback = DEFAULT_ERROR_FALLBACK): Promise<T> {
  const body = await readResponseBody(response);
  if (!response.ok) {
    throw new AppRequestError(
      parseApiError(body, errorFallback.replace('{status}', String(response.status))),
      response.status,
    );
  }
  return body as T;
}

/** `appFetch`, then `readJsonAnswer`. */
export async function appFetchJson<T>(path: string, options: AppFetchJsonOptions = {}): Promise<T> {
  const { errorFallback, ...fetchOptions } = options;
  return readJsonAnswer<T>(await appFetch(path, fetchOptions), errorFallback);
}

let refreshInFlight: Promise<boolean> | null = null;

/** Renews the token pair; concurrent callers share the one request that is outstanding. */
function tryRefresh(): Promise<boolean> {
  refreshInFlight ??= refreshTokens().finally(() => {
    refreshInFlight = null;
  });
  return refreshInFlight;
}

async function refreshTokens(): Promise<boolean> {
  const previous = loadPersistedAuth();
  if (!previous?.refreshToken) return false;
  try {
    const response = await appFetch('/v1/auth/refresh', {
      method: 'POST',
      json: { refreshToken: previous.refreshToken },
      auth: false,
    });
    if (!response.ok) {
      clearPersistedAuth();
      return false;
    }
    const body = (await readResponseBody(response)) as AuthTokensResponse | null;
    const user = body?.user;
    if (!body || !user || typeof user !== 'object') throw new Error('refresh answer without user');
    persistAuth({
      accessToken: body.accessToken,
      refreshToken: body.refreshToken,
      userEmail: user.email,
      userId: user.id,
      hasPassword: user.hasPassword ?? previous.hasPassword ?? true,
      userPhone: user.phone ?? previous.userPhone ?? null,
    });
    return true;
  } catch {
    clearPersistedAuth();
    return false;
  }
}
