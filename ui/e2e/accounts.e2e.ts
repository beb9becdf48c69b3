import { describe, expect, it } from 'vitest';
import { registerThroughUi, signInThroughUi, storedSession } from './harness/appActions';
import { expectAccessible } from './harness/accessibility';
import { launchBrowser } from './harness/browser';
import { page, app, email, service, setUpSignedInBrowser } from './harness/signedInBrowser';

setUpSignedInBrowser('accounts', { register: false });

describe('accounts in the browser against the local service', () => {
  it('registers with the e-mailed code and lands on the tasks screen signed in', async () => {
    await registerThroughUi(page, app, email);
    expect(await page.locator('.app-account-name').textContent()).toBe(email);
    await expectAccessible(page, 'the tasks screen of a new user');
    expect(await storedSession(page)).toMatchObject({ userEmail: email, hasPassword: true });
    expect(await page.evaluate(() => localStorage.getItem('app_last_login_email'))).toBe(email);
  });

  it('renews an expired access token through the refresh token and stays signed in', async () => {
    const before = await storedSession(page);
    await page.evaluate(() => {
      const session = JSON.parse(localStorage.getItem('app_auth_session')!);
      localStorage.setItem('app_auth_session', JSON.stringify({ ...session, accessToken: 'expired-or-forged' }));
    });
    await page.goto(`${app}/app/archive/`);
    await page.locator('.app-account-name').waitFor();
    const after = await storedSession(page);
    expect(after?.refreshToken).not.toBe(before?.refreshToken);
    expect(after?.accessToken).not.toBe('expired-or-forged');
    expect(page.url()).toBe(`${app}/app/archive/`);
    await page.locator('.archive-status').waitFor({ state: 'detached' });
    await expectAccessible(page, 'the empty archive screen');
  });

  it('lands an unrenewable session on sign-in, keeps the last e-mail, and returns to the screen after sign-in', async () => {
    await page.evaluate(() => {
      const session = JSON.parse(localStorage.getItem('app_auth_session')!);
      localStorage.setItem(
        'app_auth_session',
        JSON.stringify({ ...session, accessToken: 'forged', refreshToken: 'forged-too' }),
      );
    });
    await page.goto(`${app}/app/quadrant/`);
    await page.waitForURL(`${app}/app/login/?next=%2Fapp%2Fquadrant%2F`);
    expect(await page.evaluate(() => localStorage.getItem('app_auth_session'))).toBeNull();
    expect(await page.getByLabel('邮箱').inputValue()).toBe(email);
    await expectAccessible(page, 'the sign-in screen');

    await signInThroughUi(page);
    await page.waitForURL(`${app}/app/quadrant/`);
    await page.locator('.app-nav-item-active', { hasText: '四象限' }).waitFor();
    await expectAccessible(page, 'the quadrant screen');
  });

  it('signs out from the profile screen; the old tokens stop working and signing in returns to the screen', async () => {
    const before = await storedSession(page);
    await page.goto(`${app}/app/profile/`);
    await page.getByRole('button', { name: '退出登录' }).waitFor();
    await expectAccessible(page, 'the profile screen');
    await page.getByRole('button', { name: '退出登录' }).click();
    await page.getByRole('dialog').getByText('确定要退出当前账号吗？').waitFor();
    await expectAccessible(page, 'the sign-out question');
    await page.getByRole('dialog').getByRole('button', { name: '退出' }).click();
    await page.waitForURL((url) => url.pathname === '/app/login/');
    expect(await storedSession(page)).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('app_last_login_email'))).toBe(email);
    const refused = await fetch(`${service}/v1/auth/me`, {
      headers: { Authorization: `Bearer ${before!.accessToken}` },
    });
    expect(refused.status).toBe(401);

    await page.goto(`${app}/app/calendar/`);
    await page.waitForURL(`${app}/app/login/?next=%2Fapp%2Fcalendar%2F`);
    expect(await page.getByLabel('邮箱').inputValue()).toBe(email);
    await signInThroughUi(page);
    await page.waitForURL(`${app}/app/calendar/`);
    await expectAccessible(page, 'the calendar screen');
  });

  it('shows the service refusal of a wrong password under the password field', async () => {
    const fresh = await launchBrowser();
    try {
      await fresh.page.goto(`${app}/app/calendar/`);
      await fresh.page.waitForURL(`${app}/app/login/?next=%2Fapp%2Fcalendar%2F`);
      await fresh.page.getByLabel('邮箱').fill(email);
      await signInThroughUi(fresh.page, 'not the password');
      await fresh.page.locator('#login-password-message').waitFor();
      expect(await fresh.page.locator('#login-password-message').textContent()).not.toBe('');
      expect(fresh.page.url()).toContain('/app/login/');
      await expectAccessible(fresh.page, 'the sign-in screen with a refusal');
    } finally {
      await fresh.context.close();
    }
  });

  it('refuses a registration code request for a registered address without counting down', async () => {
    const fresh = await launchBrowser();
    try {
      await fresh.page.goto(`${app}/app/register/`);
      await fresh.page.getByLabel('邮箱').fill(email);
      await fresh.page.getByRole('button', { name: '获取验证码', exact: true }).click();
      await fresh.page.getByText('该邮箱已注册，请直接登录').waitFor();
      const codeButton = fresh.page.locator('form button[type="button"]');
      await fresh.page.waitForFunction(
        () => !document.querySelector<HTMLButtonElement>('form button[type="button"]')!.disabled,
      );
      expect(await codeButton.textContent()).toBe('获取验证码');
      await expectAccessible(fresh.page, 'the registration screen with a refusal');
    } finally {
      await fresh.context.close();
    }
  });
});
