import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeService, tokenPair } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';

async function fill(label: string, value: string) {
  fireEvent.change(await screen.findByLabelText(label), { target: { value } });
}

const codeButton = () =>
  screen.getAllByRole('button').find((b) => b.closest('form') && b.getAttribute('type') === 'button')!;

afterEach(() => {
  vi.useRealTimers();
});

describe('the registration screen', () => {
  it('asks for an e-mail before sending a code', async () => {
    const service = installFakeService({});
    renderApp('/app/register/');
    fireEvent.click(await screen.findByRole('button', { name: '获取验证码' }));
    expect(await screen.findByText('请先输入邮箱')).toBeTruthy();
    expect(service.requests).toHaveLength(0);
  });

  it('sends no code and starts no countdown for a registered e-mail', async () => {
    const service = installFakeService({ 'POST /v1/auth/email/check': () => ({ json: { registered: true } }) });
    renderApp('/app/register/');
    await fill('邮箱', ' taken@example.com ');
    fireEvent.click(await screen.findByRole('button', { name: '获取验证码' }));
    expect(await screen.findByText('该邮箱已注册，请直接登录')).toBeTruthy();
    expect(JSON.parse(service.to('POST /v1/auth/email/check')[0].body!)).toEqual({ email: 'taken@example.com' });
    expect(service.to('POST /v1/auth/email/send-code')).toHaveLength(0);
    expect(codeButton().textContent).toBe('获取验证码');
  });

  it('counts down 60 seconds after a send, then offers to send again', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const service = installFakeService({
      'POST /v1/auth/email/check': () => ({ json: {} }),
      'POST /v1/auth/email/send-code': () => ({ json: { ok: true } }),
    });
    renderApp('/app/register/');
    await fill('邮箱', 'new@example.com');
    fireEvent.click(await screen.findByRole('button', { name: '获取验证码' }));
    await waitFor(() => expect(codeButton().textContent).toMatch(/^(60|59)s$/));
    expect((codeButton() as HTMLButtonElement).disabled).toBe(true);
    expect(JSON.parse(service.to('POST /v1/auth/email/send-code')[0].body!)).toEqual({
      email: 'new@example.com',
      purpose: 'register',
    });
    await act(() => vi.advanceTimersByTimeAsync(61_000));
    expect(codeButton().textContent).toBe('重新发送');
    expect((codeButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows the send failure as the form message', async () => {
    installFakeService({
      'POST /v1/auth/email/check': () => ({ json: { registered: false } }),
      'POST /v1/auth/email/send-code': () => ({ status: 429, json: { error: '发送过于频繁' } }),
    });
    renderApp('/app/register/');
    await fill('邮箱', 'new@example.com');
    fireEvent.click(await screen.findByRole('button', { name: '获取验证码' }));
    expect(await screen.findByText('发送过于频繁')).toBeTruthy();
    expect(codeButton().textContent).toBe('获取验证码');
  });

  it('leaves a malformed code to the form validation and checks the password length, not trimmed', async () => {
    const service = installFakeService({});
    renderApp('/app/register/');
    await fill('邮箱', 'new@example.com');
    await fill('验证码', '123');
    await fill('密码', '12345678');
    fireEvent.click(await screen.findByRole('button', { name: '注册' }));
    await fill('验证码', '123456');
    await fill('密码', '1234567');
    fireEvent.click(screen.getByRole('button', { name: '注册' }));
    expect(await screen.findByText('密码至少 8 位')).toBeTruthy();
    await fill('密码', '        ');
    expect(screen.queryByText('密码至少 8 位')).toBeNull();
    expect(service.requests).toHaveLength(0);
  });

  it('registers with the password as typed, then opens the tasks', async () => {
    const service = installFakeService({
      'POST /v1/auth/register': () => ({ json: tokenPair('acc', 'ref', { email: 'new@example.com' }) }),
      'GET /v1/auth/me': () => ({ json: { id: 7, email: 'new@example.com', phone: null, hasPassword: true } }),
      'GET /v1/users/me/nav-prefs': () => ({ json: null }),
    });
    const app = renderApp('/app/register/');
    await fill('邮箱', ' new@example.com');
    await fill('验证码', '246810');
    await fill('密码', ' secret pw ');
    fireEvent.click(await screen.findByRole('button', { name: '注册' }));
    await waitFor(() => expect(app.location()).toBe('/app/tasks/'));
    expect(JSON.parse(service.to('POST /v1/auth/register')[0].body!)).toEqual({
      email: 'new@example.com',
      password: ' secret pw ',
      code: '246810',
    });
  });
});
