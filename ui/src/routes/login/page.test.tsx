import { fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { LAST_LOGIN_EMAIL_KEY, persistAuth } from '../../lib/app/storage/authSession';
import { installFakeService, tokenPair } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';

const ME = { json: { id: 7, email: 'a@example.com', phone: null, hasPassword: true } };

async function fill(label: string, value: string) {
  fireEvent.change(await screen.findByLabelText(label), { target: { value } });
}

describe('the sign-in screen', () => {
  it.each([
    ['/app/thoughts/', '/app/thoughts/'],
    ['%2F%2Fevil.example%2Fapp', '/app/tasks/'],
    ['%2Fapp%2Fx%3Fu%3Dhttps%3A%2F%2Fevil.example', '/app/tasks/'],
    // /app/ goes on to the first screen at once, so that is where it ends
    ['%2Fapp', '/app/tasks/'],
  ])('returns to next=%s as %s after signing in', async (next, expected) => {
    const service = installFakeService({
      'POST /v1/auth/login': () => ({ json: tokenPair('acc', 'ref') }),
      'GET /v1/auth/me': () => ME,
      'GET /v1/users/me/nav-prefs': () => ({ json: null }),
    });
    const app = renderApp(`/app/login/?next=${next}`);
    await fill('邮箱', '  a@example.com ');
    await fill('密码', 'pass word');
    fireEvent.click(await screen.findByRole('button', { name: '登录' }));
    await waitFor(() => expect(app.location()).toBe(expected));
    expect(JSON.parse(service.to('POST /v1/auth/login')[0].body!)).toEqual({
      email: 'a@example.com',
      password: 'pass word',
    });
  });

  it('refuses a password of spaces without asking the service', async () => {
    const service = installFakeService({});
    renderApp('/app/login/');
    await fill('邮箱', 'a@example.com');
    await fill('密码', '    ');
    fireEvent.click(await screen.findByRole('button', { name: '登录' }));
    expect(await screen.findByText('请输入密码')).toBeTruthy();
    expect(service.requests).toHaveLength(0);
    await fill('密码', '    x');
    expect(screen.queryByText('请输入密码')).toBeNull();
  });

  it('shows the service text under the password and keeps the input', async () => {
    installFakeService({ 'POST /v1/auth/login': () => ({ status: 401, json: { error: '邮箱或密码错误' } }) });
    renderApp('/app/login/');
    await fill('邮箱', 'a@example.com');
    await fill('密码', 'wrong-pass');
    fireEvent.click(await screen.findByRole('button', { name: '登录' }));
    expect(await screen.findByText('邮箱或密码错误')).toBeTruthy();
    expect((screen.getByLabelText('密码') as HTMLInputElement).value).toBe('wrong-pass');
  });

  it('prefills the last sign-in e-mail', async () => {
    localStorage.setItem(LAST_LOGIN_EMAIL_KEY, 'last@example.com');
    installFakeService({});
    renderApp('/app/login/');
    expect(((await screen.findByLabelText('邮箱')) as HTMLInputElement).value).toBe('last@example.com');
  });

  it('leaves at once for the return path when already signed in', async () => {
    persistAuth({
      accessToken: 'acc',
      refreshToken: 'ref',
      userEmail: 'a@example.com',
      userId: 7,
      hasPassword: true,
      userPhone: null,
    });
    installFakeService({ 'GET /v1/auth/me': () => ME, 'GET /v1/users/me/nav-prefs': () => ({ json: null }) });
    const app = renderApp('/app/login/?next=%2Fapp%2Farchive%2F');
    await waitFor(() => expect(app.location()).toBe('/app/archive/'));
  });
});
