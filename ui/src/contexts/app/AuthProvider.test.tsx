import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeService, tokenPair } from '../../testing/fakeFetch';
import {
  AUTH_SESSION_KEY,
  LAST_LOGIN_EMAIL_KEY,
  loadPersistedAuth,
  notifyAppSessionExpired,
  persistAuth,
  type PersistedAuth,
} from '../../lib/app/storage/authSession';
import type { MeResponse } from '../../lib/app/api/authApi';
import { AuthProvider, useAuth } from './AuthProvider';

const wrapper = ({ children }: { children: ReactNode }) => <AuthProvider>{children}</AuthProvider>;

const STORED: PersistedAuth = {
  accessToken: 'expired',
  refreshToken: 'good-refresh',
  userEmail: 'a@example.com',
  userId: 7,
  hasPassword: true,
  userPhone: null,
};

const ME: MeResponse = {
  id: 7,
  email: 'a@example.com',
  phone: '+8613800000000',
  hasPassword: false,
  avatarUrl: 'http://svc/a.png',
};

function meAcceptingOnly(token: string) {
  return ({ headers }: { headers: Headers }) =>
    headers.get('Authorization') === `Bearer ${token}` ? { json: ME } : { status: 401 };
}

async function renderAuth() {
  const hook = renderHook(() => useAuth(), { wrapper });
  await waitFor(() => expect(hook.result.current.ready).toBe(true));
  return hook;
}

describe('AuthProvider start-up check', () => {
  it('starts signed in after one refresh and one retried profile call when the access token expired', async () => {
    persistAuth(STORED);
    const service = installFakeService({
      'GET /v1/auth/me': meAcceptingOnly('fresh'),
      'POST /v1/auth/refresh': () => ({ json: tokenPair('fresh', 'next-refresh') }),
    });
    const { result } = await renderAuth();
    expect(result.current).toMatchObject({
      isAuthenticated: true,
      userEmail: 'a@example.com',
      userId: 7,
      userPhone: '+8613800000000',
      hasPassword: false,
      avatarUrl: 'http://svc/a.png',
    });
    expect(service.to('POST /v1/auth/refresh')).toHaveLength(1);
    expect(service.to('GET /v1/auth/me')).toHaveLength(2);
  });

  it('starts signed out, session removed and last e-mail kept, when the service rejects the session', async () => {
    persistAuth(STORED);
    localStorage.setItem(LAST_LOGIN_EMAIL_KEY, 'a@example.com');
    installFakeService({
      'GET /v1/auth/me': () => ({ status: 401 }),
      'POST /v1/auth/refresh': () => ({ status: 401, json: { error: '登录已过期' } }),
    });
    const { result } = await renderAuth();
    expect(result.current.isAuthenticated).toBe(false);
    expect(localStorage.getItem(AUTH_SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(LAST_LOGIN_EMAIL_KEY)).toBe('a@example.com');
  });

  it('signs out silently when the service cannot be reached', async () => {
    persistAuth(STORED);
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('Failed to fetch')));
    const { result } = await renderAuth();
    expect(result.current.isAuthenticated).toBe(false);
    expect(loadPersistedAuth()).toBeNull();
  });

  it('becomes ready without a request when nothing is stored', async () => {
    const service = installFakeService({});
    const { result } = await renderAuth();
    expect(result.current.isAuthenticated).toBe(false);
    expect(service.requests).toHaveLength(0);
  });
});

describe('AuthProvider operations', () => {
  it.each([
    ['without a password flag stores true', {}, true],
    ['with a password flag of false keeps it', { hasPassword: false }, false],
  ])('sign-in %s', async (_, user, hasPassword) => {
    const service = installFakeService({
      'POST /v1/auth/login': () => ({ json: tokenPair('acc', 'ref', { email: 'b@example.com', ...user }) }),
      'GET /v1/auth/me': () => ({ json: { ...ME, email: 'b@example.com', avatarUrl: 'http://svc/b.png' } }),
    });
    const { result } = await renderAuth();
    await act(() => result.current.signIn(' b@example.com', 'secret pw'));
    expect(JSON.parse(service.to('POST /v1/auth/login')[0].body!)).toEqual({
      email: ' b@example.com',
      password: 'secret pw',
    });
    expect(loadPersistedAuth()).toEqual({
      accessToken: 'acc',
      refreshToken: 'ref',
      userEmail: 'b@example.com',
      userId: 7,
      hasPassword,
      userPhone: null,
    });
    expect(localStorage.getItem(LAST_LOGIN_EMAIL_KEY)).toBe('b@example.com');
    expect(result.current).toMatchObject({ isAuthenticated: true, hasPassword, avatarUrl: 'http://svc/b.png' });
  });

  it('reports a refused sign-in with the service text and stays signed out', async () => {
    installFakeService({ 'POST /v1/auth/login': () => ({ status: 401, json: { error: '邮箱或密码错误' } }) });
    const { result } = await renderAuth();
    await expect(act(() => result.current.signIn('a@example.com', 'wrong-password'))).rejects.toThrow('邮箱或密码错误');
    expect(result.current.isAuthenticated).toBe(false);
    expect(loadPersistedAuth()).toBeNull();
  });

  it('falls back to the status text when the registration answer has no error text', async () => {
    installFakeService({ 'POST /v1/auth/register': () => ({ status: 500 }) });
    const { result } = await renderAuth();
    await expect(act(() => result.current.register('a@example.com', 'password', '246810'))).rejects.toThrow(
      '注册失败 (500)',
    );
  });

  it('signs out without a request when no refresh token is stored', async () => {
    installFakeService({ 'GET /v1/auth/me': () => ({ json: ME }) });
    localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify({ accessToken: 'acc' }));
    const { result } = await renderAuth();
    expect(result.current.isAuthenticated).toBe(true);
    const service = installFakeService({});
    await act(() => result.current.signOut());
    expect(service.requests).toHaveLength(0);
    expect(result.current.isAuthenticated).toBe(false);
  });

  it('signs out locally even when the logout call fails', async () => {
    persistAuth({ ...STORED, accessToken: 'acc' });
    const service = installFakeService({
      'GET /v1/auth/me': () => ({ json: ME }),
      'POST /v1/auth/logout': () => ({ status: 500 }),
    });
    const { result } = await renderAuth();
    await act(() => result.current.signOut());
    expect(JSON.parse(service.to('POST /v1/auth/logout')[0].body!)).toEqual({ refreshToken: 'good-refresh' });
    expect(service.to('POST /v1/auth/logout')[0].headers.has('Authorization')).toBe(false);
    expect(result.current).toMatchObject({ isAuthenticated: false, userEmail: null, userId: null, avatarUrl: null });
    expect(loadPersistedAuth()).toBeNull();
  });

  it('drops to signed out when the session-expired signal arrives', async () => {
    persistAuth({ ...STORED, accessToken: 'acc' });
    installFakeService({ 'GET /v1/auth/me': () => ({ json: ME }) });
    const { result } = await renderAuth();
    act(() => notifyAppSessionExpired());
    expect(result.current).toMatchObject({ ready: true, isAuthenticated: false, userEmail: null, hasPassword: false });
  });

  it('reloads the profile into the stored session, keeping both tokens', async () => {
    persistAuth({ ...STORED, accessToken: 'acc' });
    let me: MeResponse = ME;
    installFakeService({ 'GET /v1/auth/me': () => ({ json: me }) });
    const { result } = await renderAuth();
    me = { ...ME, hasPassword: true, phone: null, avatarUrl: null };
    await act(() => result.current.refreshAuthProfile());
    expect(loadPersistedAuth()).toEqual({ ...STORED, accessToken: 'acc', hasPassword: true, userPhone: null });
    expect(result.current).toMatchObject({ hasPassword: true, userPhone: null, avatarUrl: null });
  });

  it('uploads an avatar with only its content type, then confirms and reloads', async () => {
    persistAuth({ ...STORED, accessToken: 'acc' });
    let avatarUrl: string | null = null;
    const service = installFakeService({
      'GET /v1/auth/me': () => ({ json: { ...ME, avatarUrl } }),
      'POST /v1/auth/avatar/upload-url': () => ({
        json: { uploadUrl: 'http://upload.test/slot/1', contentType: 'image/png' },
      }),
      'PUT http://upload.test/slot/1': () => ({ status: 200 }),
      'POST /v1/auth/avatar/confirm': () => {
        avatarUrl = 'http://svc/new.png';
        return { json: { ok: true } };
      },
    });
    const { result } = await renderAuth();
    await act(() => result.current.changeAvatar(new Blob(['x'], { type: 'application/octet-stream' })));
    const [upload] = service.to('PUT http://upload.test/slot/1');
    expect([...upload.headers.keys()]).toEqual(['content-type']);
    expect(upload.headers.get('Content-Type')).toBe('image/png');
    expect(result.current.avatarUrl).toBe('http://svc/new.png');
  });

  it('stops the avatar chain at a failed upload', async () => {
    persistAuth({ ...STORED, accessToken: 'acc' });
    const service = installFakeService({
      'GET /v1/auth/me': () => ({ json: ME }),
      'POST /v1/auth/avatar/upload-url': () => ({
        json: { uploadUrl: 'http://upload.test/slot/2', contentType: 'image/png' },
      }),
      'PUT http://upload.test/slot/2': () => ({ status: 403 }),
    });
    const { result } = await renderAuth();
    await expect(act(() => result.current.changeAvatar(new Blob(['x'], { type: 'image/jpeg' })))).rejects.toThrow(
      '上传失败 (403)',
    );
    expect(service.to('PUT http://upload.test/slot/2')[0].headers.get('Content-Type')).toBe('image/jpeg');
    expect(service.to('POST /v1/auth/avatar/confirm')).toHaveLength(0);
  });

  it('is an error outside its provider', () => {
    expect(() => renderHook(() => useAuth())).toThrow('useAuth must be used within AuthProvider');
  });
});
