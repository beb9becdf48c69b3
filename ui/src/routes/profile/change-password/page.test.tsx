import { fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { PHONE_ACCOUNT_EMAIL_SUFFIX } from '../../../lib/app/rules/accountDisplay';
import { type FakeHandler } from '../../../testing/fakeFetch';
import { renderApp } from '../../../testing/renderApp';
import { signInFakeService } from '../../../testing/signedInService';

function signedInAs(email: string, handlers: Record<string, FakeHandler> = {}) {
  return signInFakeService(
    {
      'GET /v1/users/me/nav-prefs': () => ({ json: null }),
      ...handlers,
    },
    { email },
  );
}

async function fill(label: string, value: string) {
  fireEvent.change(await screen.findByLabelText(label), { target: { value } });
}

describe('the change-password screen', () => {
  it('checks all fields together: an empty form names the current and new password only', async () => {
    const service = signedInAs('a@example.com');
    renderApp('/app/profile/change-password/');
    fireEvent.click(await screen.findByRole('button', { name: '提交' }));
    expect(await screen.findByText('请输入当前密码')).toBeTruthy();
    expect(screen.getByText('密码至少 8 位')).toBeTruthy();
    expect(screen.queryByText('两次输入的密码不一致')).toBeNull();
    expect(service.to('PUT /v1/auth/password')).toHaveLength(0);
  });

  it('changes the password, reloads the profile and returns to it', async () => {
    const service = signedInAs('a@example.com', { 'PUT /v1/auth/password': () => ({ json: { ok: true } }) });
    const app = renderApp('/app/profile/change-password/');
    await fill('当前密码', 'old password');
    await fill('新密码', 'new password');
    await fill('确认密码', 'new password');
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    await waitFor(() => expect(app.location()).toBe('/app/profile/'));
    expect(JSON.parse(service.to('PUT /v1/auth/password')[0].body!)).toEqual({
      currentPassword: 'old password',
      newPassword: 'new password',
    });
    expect(service.to('GET /v1/auth/me').length).toBeGreaterThanOrEqual(2);
  });

  it('shows a refusal as the form message and keeps the input', async () => {
    signedInAs('a@example.com', { 'PUT /v1/auth/password': () => ({ status: 400, json: { error: '当前密码错误' } }) });
    renderApp('/app/profile/change-password/');
    await fill('当前密码', 'wrong one');
    await fill('新密码', 'new password');
    await fill('确认密码', 'new password');
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    expect(await screen.findByText('当前密码错误')).toBeTruthy();
    expect((screen.getByLabelText('当前密码') as HTMLInputElement).value).toBe('wrong one');
  });

  it('offers no reset for a phone-only account', async () => {
    signedInAs(`13800000000${PHONE_ACCOUNT_EMAIL_SUFFIX}`);
    renderApp('/app/profile/change-password/');
    await screen.findByRole('button', { name: '提交' });
    expect(screen.queryByText('忘记密码？')).toBeNull();
  });

  it('resets with an e-mail code and returns to the profile', async () => {
    const service = signedInAs('a@example.com', {
      'POST /v1/auth/email/send-code': () => ({ json: { ok: true } }),
      'POST /v1/auth/password/reset': () => ({ json: { ok: true } }),
    });
    const app = renderApp('/app/profile/change-password/');
    fireEvent.click(await screen.findByText('忘记密码？'));
    expect(await screen.findByText('验证码将发送至 a@example.com')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '发送验证码' }));
    await waitFor(() => expect(service.to('POST /v1/auth/email/send-code')).toHaveLength(1));
    expect(JSON.parse(service.to('POST /v1/auth/email/send-code')[0].body!)).toEqual({
      email: 'a@example.com',
      purpose: 'reset',
    });
    await fill('验证码', ' 246810');
    await fill('新密码', 'brand new pw');
    await fill('确认密码', 'brand new pw');
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    await waitFor(() => expect(app.location()).toBe('/app/profile/'));
    expect(JSON.parse(service.to('POST /v1/auth/password/reset')[0].body!)).toEqual({
      email: 'a@example.com',
      code: '246810',
      newPassword: 'brand new pw',
    });
  });
});

describe('the set-password screen', () => {
  it('refuses a differing confirmation, then sets the first password', async () => {
    const service = signedInAs('a@example.com', { 'PUT /v1/auth/password/initial': () => ({ status: 204 }) });
    const app = renderApp('/app/profile/set-password/');
    expect(await screen.findByText('设置后可使用邮箱密码登录。')).toBeTruthy();
    await fill('新密码', 'first password');
    await fill('确认密码', 'first passwort');
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    expect(await screen.findByText('两次输入的密码不一致')).toBeTruthy();
    await fill('确认密码', 'first password');
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    await waitFor(() => expect(app.location()).toBe('/app/profile/'));
    expect(JSON.parse(service.to('PUT /v1/auth/password/initial')[0].body!)).toEqual({ newPassword: 'first password' });
  });

  it('shows the generic status text when the service gives none', async () => {
    signedInAs('a@example.com', { 'PUT /v1/auth/password/initial': () => ({ status: 500 }) });
    renderApp('/app/profile/set-password/');
    await fill('新密码', 'first password');
    await fill('确认密码', 'first password');
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    expect(await screen.findByText('请求失败 (500)')).toBeTruthy();
  });
});
