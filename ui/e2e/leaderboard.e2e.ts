// The weekly leaderboards in chromium against the local service: a peer and the user on both boards, the
// user's own line and row, the weekly report behind it, and the scoring rules.
import { beforeAll, describe, expect, it } from 'vitest';
import { PASSWORD, uniqueEmail } from './harness/appActions';
import { expectAccessible } from './harness/accessibility';
import { page, app, onService, service, setUpSignedInBrowser } from './harness/signedInBrowser';
import { DEV_EMAIL_CODE } from './harness/paths';
import { changeServiceDb } from './harness/serviceDb';

type Call = (method: string, path: string, body?: unknown) => Promise<unknown>;

/** Another account, registered straight on the service, with a way to call it as that account. */
async function registerPeer(): Promise<Call> {
  const email = uniqueEmail('peer');
  const post = (path: string, body: unknown) =>
    fetch(`${service}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  expect((await post('/v1/auth/email/send-code', { email, purpose: 'register' })).status).toBeLessThan(300);
  const registered = await post('/v1/auth/register', { email, password: PASSWORD, code: DEV_EMAIL_CODE });
  const { accessToken } = (await registered.json()) as { accessToken: string };
  return async (method, path, body) => {
    const response = await fetch(`${service}${path}`, {
      method,
      headers: { Authorization: `Bearer ${accessToken}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    expect(response.status, `${method} ${path}`).toBeLessThan(300);
    return response.status === 204 ? null : response.json();
  };
}

/** This week's activity: completed tasks and finished focus sessions of ten minutes each. The service counts
 * only the time that really passed since a session began, so each one is moved ten minutes back first. */
async function work(call: Call, tasks: number, sessions: number) {
  for (let i = 0; i < tasks; i += 1) {
    await call('POST', '/v1/tasks', { title: `任务 ${i}`, dueAt: null, note: '', category: '', completed: true });
  }
  for (let i = 0; i < sessions; i += 1) {
    const session = (await call('POST', '/v1/pomodoro/sessions', { plannedDurationSec: 600, taskId: null })) as {
      id: string;
    };
    expect(session.id).toMatch(/^[\w-]+$/);
    changeServiceDb(`UPDATE pomodoro_sessions SET started_at = started_at - 600000 WHERE id = '${session.id}'`);
    await call('PATCH', `/v1/pomodoro/sessions/${session.id}`, { status: 'completed', actualDurationSec: 600 });
  }
}

const MINUTE = 60_000;
const WEEK = 7 * 24 * 60 * MINUTE;

/** How long ago this Beijing week began: weeks run from Monday 00:00 at UTC+8, and the first Monday after the
 * epoch (a Thursday) began 4 days less 8 hours after it. */
const sinceWeekStart = (now: number) => (((now - (4 * 24 - 8) * 60 * MINUTE) % WEEK) + WEEK) % WEEK;

/** The activity begins ten minutes back and is looked at over the next few minutes: near the start of a week it
 * would fall in two weeks. Then wait (once a week, at most about a quarter of an hour) until the start is more
 * than ten minutes behind. */
async function clearOfWeekStart() {
  const since = sinceWeekStart(Date.now());
  const behind = 11 * MINUTE;
  const wait = since < behind ? behind - since : since > WEEK - 5 * MINUTE ? WEEK - since + behind : 0;
  if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
}

setUpSignedInBrowser('leaderboard');

beforeAll(async () => {
  await clearOfWeekStart();
  await work(await registerPeer(), 3, 2);
  await work(onService, 1, 1);
}, 20 * MINUTE);

const activePanel = () => page.locator('.leaderboard-screen [role="tabpanel"][aria-hidden="false"]');

describe('the weekly leaderboards in the browser', () => {
  it('ranks the user among peers on the pomodoro board and shows the week’s details', async () => {
    await page.goto(`${app}/app/leaderboard/`);
    await page.getByRole('heading', { name: '周榜' }).waitFor();
    const mine = activePanel().locator('.leaderboard-mine');
    await mine.waitFor();
    expect(await mine.textContent()).toMatch(/^第 \d+ 名 · [\d.]+ 分查看详情/);
    expect(await activePanel().locator('.leaderboard-week').textContent()).toMatch(
      /^\d{4}年\d{1,2}月\d{1,2}日 至 \d{4}年\d{1,2}月\d{1,2}日（北京时间）$/,
    );
    const rows = activePanel().locator('.ant-table-tbody tr.ant-table-row');
    expect(await rows.count()).toBeGreaterThanOrEqual(2);
    const myRow = activePanel().locator('tr.leaderboard-row-me');
    expect(await myRow.count()).toBe(1);
    expect(await myRow.textContent()).toContain('（我）完成 1 次');
    await expectAccessible(page, 'the pomodoro leaderboard');

    await mine.click();
    const dialog = page.getByRole('dialog', { name: '本周表现' });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain('完成番茄1专注分钟10开始次数1放弃次数0活跃天数1');
    expect(await dialog.textContent()).toContain('AI 分析');
    await expectAccessible(page, 'the week’s details dialog');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
    await page.getByRole('tab', { name: '待办' }).click();
  });

  it('shows the to-do board with the user’s own line and row', async () => {
    const mine = activePanel().locator('.leaderboard-mine');
    await mine.waitFor();
    expect(await mine.textContent()).toMatch(/^第 \d+ 名 · [\d.]+ 分/);
    expect(await activePanel().locator('tr.leaderboard-row-me').textContent()).toContain('（我）完成 1 项');
    expect(await activePanel().locator('.ant-table-tbody tr.ant-table-row').count()).toBeGreaterThanOrEqual(2);
    await expectAccessible(page, 'the to-do leaderboard');
  });

  it('explains the scoring with examples summed by the formulas', async () => {
    await page.getByRole('button', { name: '评分标准' }).click();
    const dialog = page.getByRole('dialog', { name: '评分标准' });
    await dialog.waitFor();
    // opens on the screen's active tab, the to-do board
    const example = () => dialog.locator('[role="tabpanel"][aria-hidden="false"] [aria-label="示例演算"]');
    expect(await example().textContent()).toContain('综合得分69.5 分');
    await expectAccessible(page, 'the scoring rules dialog');
    await dialog.getByRole('tab', { name: '番茄钟' }).click();
    expect(await example().textContent()).toContain('连续性3/7 × 20% ≈ 8.6');
    expect(await example().textContent()).toContain('综合得分48.6 分');
  });
});
