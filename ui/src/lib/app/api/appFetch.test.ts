import { describe, expect, it, vi } from 'vitest';
import { deferred, installFakeService, tokenPair, type FakeAnswer } from '../../../testing/fakeFetch';
import { AppSessionExpiredError } from './apiErrors';
import { appApiBaseUrl, appFetch, appFetchJson } from './appFetch';
import {
  APP_SESSION_EXPIRED_EVENT,
  AUTH_SESSION_KEY,
  LAST_LOGIN_EMAIL_KEY,
  loadPersistedAuth,
  persistAuth,
  type PersistedAuth,
} from '../storage/authSession';

const SESSION: PersistedAuth = {
  accessToken: 'old-access',
  refreshToken: 'old-refresh',
  userEmail: 'a@example.com',
  userId: 7,
  hasPassword: false,
  userPhone: '+8613800000000',
};

/** A protected resource that accepts only the given access token. */
function guarded(validToken: string, answer: FakeAnswer = { json: { ok: true } }) {
  return ({ headers }: { headers: Headers }) =>
    headers.get('Authorization') === `Bearer ${validToken}` ? answer : { status: 401, json: { error: '未登录' } };
}

describe('appApiBaseUrl', () => {
  it.each([
    ['', 'http://127.0.0.1:3001'],
    ['   ', 'http://127.0.0.1:3001'],
    [' https://svc.example/api/todo ', 'https://svc.example/api/todo'],
  ])('configured %j gives %s', (configured, expected) => {
    vi.stubEnv('VITE_API_BASE_URL', configured);
    expect(appApiBaseUrl()).toBe(expected);
  });

  it.each<[unknown, string]>([
    ['http://127.0.0.1:40123/api/todo', 'http://127.0.0.1:40123/api/todo'],
    ['  ', 'https://built.example/api/todo'],
    [42, 'https://built.example/api/todo'],
  ])('the host hands %j: %s', (handed, expected) => {
    vi.stubEnv('VITE_API_BASE_URL', 'https://built.example/api/todo');
    window.__TALLYWAY_API_ROOT__ = handed;
    try {
      expect(appApiBaseUrl()).toBe(expected);
    } finally {
      delete window.__TALLYWAY_API_ROOT__;
    }
  });
});

describe('appFetchJson: bodies and error texts', () => {
  it.each<[string, FakeAnswer, string]>([
    ['an empty error body', { status: 500, text: '' }, '请求失败 (500)'],
    ['a non-JSON error body', { status: 502, text: '<html>bad gateway</html>' }, '请求失败 (502)'],
    ['a blank error field', { status: 400, json: { error: '   ' } }, '请求失败 (400)'],
    ['a numeric error field', { status: 409, json: { error: 42 } }, '请求失败 (409)'],
    ['an array body', { status: 422, json: ['error'] }, '请求失败 (422)'],
    ['an error text, untrimmed', { status: 400, json: { error: ' 标题不能为空 ' } }, ' 标题不能为空 '],
  ])('%s', async (_, answer, message) => {
    installFakeService({ 'GET /v1/x': () => answer });
    await expect(appFetchJson('/v1/x')).rejects.toMatchObject({ message });
  });

  it('uses the caller fallback with the status filled in', async () => {
    installFakeService({ 'GET /v1/x': () => ({ status: 503 }) });
    await expect(appFetchJson('/v1/x', { errorFallback: '加载失败 ({status})' })).rejects.toMatchObject({
      message: '加载失败 (503)',
      status: 503,
    });
  });

  it.each([
    ['an empty body', { text: '' }, null],
    ['a non-JSON body', { text: 'ok' }, null],
    ['a JSON body', { json: { a: [1] } }, { a: [1] }],
  ])('answers null or the value for %s on success', async (_, answer, expected) => {
    installFakeService({ 'GET /v1/x': () => answer });
    expect(await appFetchJson('/v1/x')).toEqual(expected);
  });
});

describe('appFetch: request building', () => {
  it('sends the stored token, JSON body and Accept, overriding only those three caller headers', async () => {
    persistAuth(SESSION);
    const service = installFakeService({ 'POST /v1/x': () => ({ status: 204 }) });
    await appFetch('/v1/x', {
      method: 'POST',
      json: { title: '买菜' },
      headers: { Accept: 'text/plain', Authorization: 'Bearer forged', 'Content-Type': 'text/plain', 'X-Extra': '1' },
    });
    const [sent] = service.requests;
    expect(sent.headers.get('Authorization')).toBe('Bearer old-access');
    expect(sent.headers.get('Accept')).toBe('application/json');
    expect(sent.headers.get('Content-Type')).toBe('application/json');
    expect(sent.headers.get('X-Extra')).toBe('1');
    expect(sent.body).toBe('{"title":"买菜"}');
  });

  it('sends a raw body unchanged and adds no content type', async () => {
    const service = installFakeService({ 'PUT /v1/raw': () => ({ status: 204 }) });
    await appFetch('/v1/raw', { method: 'PUT', body: 'plain text' });
    expect(service.requests[0].body).toBe('plain text');
    expect(service.requests[0].headers.has('Content-Type')).toBe(false);
  });

  it('sends no token when auth is off, and hands back a 401 without refreshing', async () => {
    persistAuth(SESSION);
    const service = installFakeService({ 'POST /v1/auth/login': () => ({ status: 401, json: { error: '密码错误' } }) });
    const response = await appFetch('/v1/auth/login', { method: 'POST', json: {}, auth: false });
    expect(response.status).toBe(401);
    expect(service.requests).toHaveLength(1);
    expect(service.requests[0].headers.has('Authorization')).toBe(false);
    expect(loadPersistedAuth()).toEqual(SESSION);
  });

  it('lets a transport failure through unchanged', async () => {
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('Failed to fetch')));
    await expect(appFetch('/v1/x')).rejects.toThrow(new TypeError('Failed to fetch'));
  });
});

describe('appFetch: renewing an expired access token', () => {
  it('shares one refresh among concurrent 401s and retries each call once with the new token', async () => {
    persistAuth(SESSION);
    const release = deferred();
    const service = installFakeService({
      'GET /v1/a': guarded('new-access', { json: 'a' }),
      'GET /v1/b': guarded('new-access', { json: 'b' }),
      'POST /v1/c': guarded('new-access', { json: 'c' }),
      'POST /v1/auth/refresh': async () => {
        await release.promise;
        return { json: tokenPair('new-access', 'new-refresh') };
      },
    });
    const calls = Promise.all([
      appFetchJson('/v1/a'),
      appFetchJson('/v1/b'),
      appFetchJson('/v1/c', { method: 'POST', json: { n: 1 } }),
    ]);
    await vi.waitFor(() => expect(service.requests).toHaveLength(4));
    release.resolve();
    expect(await calls).toEqual(['a', 'b', 'c']);

    expect(service.to('POST /v1/auth/refresh')).toHaveLength(1);
    for (const key of ['GET /v1/a', 'GET /v1/b', 'POST /v1/c']) expect(service.to(key)).toHaveLength(2);
    // the retry repeats the method and the body text
    expect(service.to('POST /v1/c').map((r) => r.body)).toEqual(['{"n":1}', '{"n":1}']);
    expect(loadPersistedAuth()).toMatchObject({ accessToken: 'new-access', refreshToken: 'new-refresh' });
  });

  it('sends the refresh token alone, without the expired bearer token', async () => {
    persistAuth(SESSION);
    const service = installFakeService({
      'GET /v1/a': guarded('new-access'),
      'POST /v1/auth/refresh': () => ({ json: tokenPair('new-access', 'new-refresh') }),
    });
    await appFetch('/v1/a');
    const [refresh] = service.to('POST /v1/auth/refresh');
    expect(refresh.headers.has('Authorization')).toBe(false);
    expect(refresh.headers.get('Content-Type')).toBe('application/json');
    expect(JSON.parse(refresh.body!)).toEqual({ refreshToken: 'old-refresh' });
  });

  it.each([
    ['keeps the stored flags when the answer lacks them', {}, { hasPassword: false, userPhone: '+8613800000000' }],
    [
      'takes the answer flags when present',
      { hasPassword: true, phone: null },
      { hasPassword: true, userPhone: '+8613800000000' },
    ],
    ['takes a new phone from the answer', { phone: '+15550000' }, { hasPassword: false, userPhone: '+15550000' }],
  ])('%s', async (_, user, expected) => {
    persistAuth(SESSION);
    installFakeService({
      'GET /v1/a': guarded('new-access'),
      'POST /v1/auth/refresh': () => ({ json: tokenPair('new-access', 'new-refresh', user) }),
    });
    await appFetch('/v1/a');
    expect(loadPersistedAuth()).toMatchObject(expected);
  });

  it('stores a password flag of true when neither the answer nor the old session has one', async () => {
    localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify({ accessToken: 'old-access', refreshToken: 'old-refresh' }));
    installFakeService({
      'GET /v1/a': guarded('new-access'),
      'POST /v1/auth/refresh': () => ({ json: tokenPair('new-access', 'new-refresh') }),
    });
    await appFetch('/v1/a');
    expect(loadPersistedAuth()).toMatchObject({ hasPassword: true, userPhone: null });
  });

  it('starts a new refresh, with the rotated refresh token, for a 401 after the last one finished', async () => {
    persistAuth(SESSION);
    let issued = 0;
    const service = installFakeService({
      'GET /v1/a': guarded('access-2'),
      'POST /v1/auth/refresh': () => {
        issued += 1;
        return { json: tokenPair(`access-${issued}`, `refresh-${issued}`) };
      },
    });
    await expect(appFetch('/v1/a')).rejects.toBeInstanceOf(AppSessionExpiredError);
    persistAuth({ ...SESSION, accessToken: 'stale', refreshToken: 'refresh-1' });
    expect((await appFetch('/v1/a')).status).toBe(200);
    expect(service.to('POST /v1/auth/refresh').map((r) => JSON.parse(r.body!).refreshToken)).toEqual([
      'old-refresh',
      'refresh-1',
    ]);
  });

  it('hands a retried answer with another error status back like a first answer', async () => {
    persistAuth(SESSION);
    installFakeService({
      'GET /v1/a': ({ headers }) =>
        headers.get('Authorization') === 'Bearer new-access'
          ? { status: 500, json: { error: '服务繁忙' } }
          : { status: 401 },
      'POST /v1/auth/refresh': () => ({ json: tokenPair('new-access', 'new-refresh') }),
    });
    await expect(appFetchJson('/v1/a')).rejects.toThrow('服务繁忙');
    expect(loadPersistedAuth()?.accessToken).toBe('new-access');
  });
});

describe('appFetch: a session that cannot be renewed', () => {
  type Case = [string, Record<string, unknown> | null, Record<string, (r: never) => FakeAnswer>, number];
  it.each<Case>([
    ['no refresh token is stored', { accessToken: 'old-access' }, {}, 0],
    ['the refresh is refused', SESSION as never, { 'POST /v1/auth/refresh': () => ({ status: 401 }) }, 1],
    [
      'the refresh answer has no user',
      SESSION as never,
      { 'POST /v1/auth/refresh': () => ({ json: { accessToken: 'x' } }) },
      1,
    ],
    ['the refresh answer is not JSON', SESSION as never, { 'POST /v1/auth/refresh': () => ({ text: 'oops' }) }, 1],
    [
      'the retried call gets 401 again',
      SESSION as never,
      { 'POST /v1/auth/refresh': () => ({ json: tokenPair('n', 'r') }) },
      1,
    ],
  ])('ends the session when %s, keeping the last sign-in e-mail', async (_, stored, extra, refreshes) => {
    localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(stored));
    localStorage.setItem(LAST_LOGIN_EMAIL_KEY, 'a@example.com');
    const service = installFakeService({ 'GET /v1/a': () => ({ status: 401 }), ...extra });
    const expired = vi.fn();
    window.addEventListener(APP_SESSION_EXPIRED_EVENT, expired);
    try {
      await expect(appFetchJson('/v1/a')).rejects.toBeInstanceOf(AppSessionExpiredError);
    } finally {
      window.removeEventListener(APP_SESSION_EXPIRED_EVENT, expired);
    }
    expect(service.to('POST /v1/auth/refresh')).toHaveLength(refreshes);
    expect(localStorage.getItem(AUTH_SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(LAST_LOGIN_EMAIL_KEY)).toBe('a@example.com');
    expect(expired).toHaveBeenCalledTimes(1);
  });

  it('clears the session when the refresh cannot reach the service', async () => {
    persistAuth(SESSION);
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        if (String(url).endsWith('/v1/auth/refresh')) throw new TypeError('Failed to fetch');
        return new Response(null, { status: 401 });
      }),
    );
    await expect(appFetch('/v1/a')).rejects.toBeInstanceOf(AppSessionExpiredError);
    expect(localStorage.getItem(AUTH_SESSION_KEY)).toBeNull();
  });

  it('signals every waiting call when the shared refresh fails', async () => {
    persistAuth(SESSION);
    const service = installFakeService({
      'GET /v1/a': () => ({ status: 401 }),
      'GET /v1/b': () => ({ status: 401 }),
      'POST /v1/auth/refresh': () => ({ status: 401 }),
    });
    const expired = vi.fn();
    window.addEventListener(APP_SESSION_EXPIRED_EVENT, expired);
    const results = await Promise.allSettled([appFetch('/v1/a'), appFetch('/v1/b')]);
    window.removeEventListener(APP_SESSION_EXPIRED_EVENT, expired);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(service.to('POST /v1/auth/refresh')).toHaveLength(1);
    expect(expired).toHaveBeenCalledTimes(2);
  });
});
