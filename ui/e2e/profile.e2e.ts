import { describe, expect, it } from 'vitest';
import { dialogTitled, dragOnto, PASSWORD, sidebarLabels, storedSession } from './harness/appActions';
import { expectAccessible } from './harness/accessibility';
import { page, app, service, email, setUpSignedInBrowser } from './harness/signedInBrowser';
import { DEV_EMAIL_CODE } from './harness/paths';
import { queryServiceDb } from './harness/serviceDb';

setUpSignedInBrowser('profile');

async function openProfileDialog(row: string, title = row) {
  await page.goto(`${app}/app/profile/`);
  await page.getByRole('button', { name: row }).waitFor();
  await expectAccessible(page, 'the profile screen');
  await page.getByRole('button', { name: row }).click();
  const dialog = dialogTitled(page, title);
  await dialog.waitFor();
  await expectAccessible(page, `the ${title} dialog`);
  return dialog;
}

describe('the profile screen in the browser', () => {
  it('hides and reorders sidebar entries, keeps them across a reload, and never hides the last one', async () => {
    const dialog = await openProfileDialog('侧边菜单');
    const saved = () => page.waitForResponse((r) => r.url().endsWith('/v1/users/me/nav-prefs'));

    let done = saved();
    await dialog.getByRole('button', { name: '隐藏 四象限' }).click();
    await done;
    done = saved();
    await dragOnto(
      page,
      dialog.getByRole('button', { name: '拖动 已完成' }),
      dialog.getByRole('button', { name: '拖动 任务' }),
    );
    await done;
    await expect.poll(() => sidebarLabels(page)).toEqual(['已完成', '任务', 'AI 助手', '思虑深远']);

    await page.reload();
    await expect
      .poll(() => sidebarLabels(page), { timeout: 15_000 })
      .toEqual(['已完成', '任务', 'AI 助手', '思虑深远']);

    const again = await openProfileDialog('侧边菜单');
    for (const label of ['已完成', '任务', 'AI 助手']) {
      done = saved();
      await again.getByRole('button', { name: `隐藏 ${label}` }).click();
      await done;
    }
    await again.getByRole('button', { name: '隐藏 思虑深远' }).click();
    await page.locator('.ant-message', { hasText: '至少保留一项' }).waitFor();
    expect(await again.getByRole('button', { name: '显示 思虑深远' }).count()).toBe(0);
    expect(await sidebarLabels(page)).toEqual(['思虑深远']);

    done = saved();
    await again.getByRole('button', { name: '恢复默认' }).click();
    await done;
    await expect.poll(() => sidebarLabels(page)).toEqual(['任务', '四象限', 'AI 助手', '思虑深远', '已完成']);
  });

  it('sends feedback to the service with the account e-mail as the contact', async () => {
    const dialog = await openProfileDialog('意见反馈');
    expect(await dialog.getByLabel('联系方式').inputValue()).toBe(email);
    const submit = dialog.getByRole('button', { name: '提交' });
    await dialog.getByLabel('反馈内容').fill('   ');
    expect(await submit.isDisabled()).toBe(true);
    await dialog.getByLabel('反馈内容').fill('  希望能按标签统计专注时间  ');
    await submit.click();
    await page.locator('.ant-message', { hasText: '提交成功' }).waitFor();
    await dialog.waitFor({ state: 'hidden' });

    const userId = Number((await storedSession(page))!.userId);
    expect(queryServiceDb(`SELECT content, contact, platform FROM feedback WHERE user_id = ${userId}`)).toEqual([
      { content: '希望能按标签统计专注时间', contact: email, platform: 'web' },
    ]);
  });

  it('opens category management from the old category link', async () => {
    await page.goto(`${app}/app/profile/categories/`);
    await page.waitForURL(`${app}/app/profile/`);
    await dialogTitled(page, '标签管理').waitFor();
    await expectAccessible(page, 'the categories dialog opened by the old link');
  });

  it('deletes the account with the e-mailed code, lands on sign-in, and the old password stops working', async () => {
    const dialog = await openProfileDialog('注销账号');
    expect(await dialog.getByLabel('当前邮箱').inputValue()).toBe(email);
    const confirm = dialog.getByRole('button', { name: '确认注销' });
    await dialog.getByRole('button', { name: '发送验证码' }).click();
    await dialog.locator('button', { hasText: /^\d+s 后可重发$/ }).waitFor();
    expect(await dialog.locator('button', { hasText: /s 后可重发$/ }).isDisabled()).toBe(true);
    await dialog.getByLabel('验证码').fill('12345');
    expect(await confirm.isDisabled()).toBe(true);
    await dialog.getByLabel('验证码').fill(DEV_EMAIL_CODE);
    await confirm.click();

    const question = dialogTitled(page, '确定注销？');
    await question.getByText('此操作不可恢复，账号及全部数据将被永久删除。').waitFor();
    await expectAccessible(page, 'the account deletion question');
    await question.getByRole('button', { name: '注销' }).click();
    await page.waitForURL((url) => url.pathname === '/app/login/');
    expect(await storedSession(page)).toBeNull();

    const login = await fetch(`${service}/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, password: PASSWORD }),
    });
    expect(login.status).toBeGreaterThanOrEqual(400);
  });
});
