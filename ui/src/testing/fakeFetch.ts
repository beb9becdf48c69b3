// A stand-in for the service in store and client tests: answers by method and path, records every request.
import { vi } from 'vitest';

export interface RecordedRequest {
  method: string;
  path: string;
  headers: Headers;
  body: string | null;
}

export type FakeAnswer = { status?: number; json?: unknown; text?: string; headers?: Record<string, string> };
export type FakeHandler = (request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer>;

export const TEST_API_BASE = 'http://service.test';

/**
 * Installs a fake `fetch` for the service at TEST_API_BASE. Handlers are keyed "METHOD /path", with or without
 * the query (an exact key wins); a request without a handler answers 404 so that a test notices it.
 */
export function installFakeService(handlers: Record<string, FakeHandler>) {
  vi.stubEnv('VITE_API_BASE_URL', TEST_API_BASE);
  const requests: RecordedRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const request: RecordedRequest = {
      method: (init.method ?? 'GET').toUpperCase(),
      path: url.startsWith(TEST_API_BASE) ? url.slice(TEST_API_BASE.length) : url,
      headers: new Headers(init.headers),
      body: typeof init.body === 'string' ? init.body : null,
    };
    requests.push(request);
    const handler =
      handlers[`${request.method} ${request.path}`] ?? handlers[`${request.method} ${request.path.split('?')[0]}`];
    const answer = handler ? await handler(request) : { status: 404, json: { error: 'no such route' } };
    const text = answer.text ?? (answer.json === undefined ? '' : JSON.stringify(answer.json));
    return new Response(text === '' ? null : text, { status: answer.status ?? 200, headers: answer.headers });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    requests,
    /** Requests sent to one "METHOD /path". */
    to: (key: string) => requests.filter((r) => `${r.method} ${r.path}` === key),
  };
}

/** A promise with its resolve function exposed, to hold an answer back until the test releases it. */
export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

export function tokenPair(access: string, refresh: string, user: Record<string, unknown> = {}) {
  return { accessToken: access, refreshToken: refresh, user: { id: 7, email: 'a@example.com', ...user } };
}
