// A focus session in host mode: a stand-in for the desktop host's bridge is injected before any page script
// runs, so the app believes it is inside the host; the session itself is real, against the local service.
import { describe, expect, it } from 'vitest';
import { storedSession } from './harness/appActions';
import { expectAccessible } from './harness/accessibility';
import { page, app, service, setUpSignedInBrowser } from './harness/signedInBrowser';

/**
 * Runs in every document before the app: the host's bridge object under its global name, recording each
 * command, plus records of the notifications raised and the sounds started.
 */
function fakeHost() {
  const w = window as unknown as Record<string, unknown>;
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  w.__trayCalls = calls;
  w.__emitHostEvent = (event: string) => listeners.get(event)?.forEach((cb) => cb(null));
  w.__TALLYWAY_HOST__ = {
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      return null;
    },
    listen: async (event: string, cb: (payload: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)!.delete(cb);
    },
  };
  const notifications: string[] = [];
  w.__notifications = notifications;
  class RecordingNotification {
    static permission = 'granted';
    static requestPermission = async () => 'granted';
    constructor(title: string, options?: { body?: string }) {
      notifications.push(`${title}|${options?.body ?? ''}`);
    }
  }
  w.Notification = RecordingNotification;
  const sounds: string[] = [];
  w.__sounds = sounds;
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
    sounds.push(new URL(this.src).pathname);
    return play.call(this);
  };
}

type TrayCall = { cmd: string; args: Record<string, unknown> };
const trayCalls = () => page.evaluate(() => (window as unknown as { __trayCalls: TrayCall[] }).__trayCalls);

async function serviceGet(path: string) {
  const session = await storedSession(page);
  const response = await fetch(`${service}${path}`, { headers: { Authorization: `Bearer ${session!.accessToken}` } });
  return { status: response.status, body: response.status === 204 ? null : await response.json() };
}

setUpSignedInBrowser('pomodoro', { prepare: (context) => context.addInitScript(fakeHost) });

describe('a focus session inside the host', () => {
  it('starts a one-minute session, mirrors it into the tray and covers the window', async () => {
    await page.goto(`${app}/app/pomodoro/`);
    const custom = page.getByRole('spinbutton', { name: '自定义' });
    await custom.fill('1');
    await custom.blur();
    await page.getByText('计划 1 分钟').waitFor();
    await expectAccessible(page, 'the pomodoro screen');
    await page.getByRole('button', { name: '开始', exact: true }).click();

    const overlay = page.getByRole('region', { name: '专注中' });
    await overlay.waitFor();
    expect(await overlay.getByRole('timer').getAttribute('aria-label')).toMatch(/^剩余 (01:00|00:5\d)$/);
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-pomodoro-focus'))).toBe('1');
    expect(await page.locator('aside.app-sidebar').count()).toBe(0);
    await expectAccessible(page, 'the focus overlay');

    const running = await serviceGet('/v1/pomodoro/sessions/running');
    expect(running.body).toMatchObject({ plannedDurationSec: 60, taskId: null, status: 'running' });
    const stored = await page.evaluate(() => localStorage.getItem('@tallyway/pomodoro/desktop-active-session'));
    expect(JSON.parse(stored!)).toMatchObject({ id: running.body.id, origin: 'desktop' });
    const endsAtMs = Date.parse(running.body.startedAt) + 60_000;
    expect(await trayCalls()).toContainEqual({ cmd: 'start_tray_countdown', args: { endsAtMs } });
  });

  it('keeps running across a reload', async () => {
    await page.reload();
    await page.getByRole('region', { name: '专注中' }).waitFor();
    const calls = await trayCalls();
    expect(calls.map((c) => c.cmd)).toEqual(['start_tray_countdown']);
  });

  it('brings the pomodoro screen back on a tray click from another screen', async () => {
    await page.goto(`${app}/app/tasks/`);
    await page.locator('.app-sidebar').first().waitFor();
    // the app starts listening for host events a moment after the screen shows: a click before that is lost,
    // so the tray is clicked again until the screen changes
    await expect
      .poll(async () => {
        await page.evaluate(() =>
          (window as unknown as { __emitHostEvent(e: string): void }).__emitHostEvent('navigate-pomodoro'),
        );
        return page.url();
      })
      .toBe(`${app}/app/pomodoro/`);
    await page.getByRole('region', { name: '专注中' }).waitFor();
  });

  it('completes early: the service records it, the tray shows done, the user is told', async () => {
    await page.getByRole('button', { name: '提前完成' }).click();
    await page.getByText('本次专注已完成').waitFor();
    await page.getByRole('button', { name: '再来一轮' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-pomodoro-focus'))).toBe(false);

    expect((await serviceGet('/v1/pomodoro/sessions/running')).status).toBe(204);
    expect((await serviceGet('/v1/pomodoro/sessions/today')).body).toMatchObject({ started: 1, completed: 1 });
    await page.getByText('开始 1 次 · 完成 1 次 · 专注 0 分钟').waitFor();
    await expectAccessible(page, 'the pomodoro screen after a session');
    expect(await page.evaluate(() => localStorage.getItem('@tallyway/pomodoro/desktop-active-session'))).toBeNull();

    await page.waitForFunction(() => (window as unknown as { __sounds: string[] }).__sounds.length > 0);
    const told = await page.evaluate(() => {
      const w = window as unknown as { __notifications: string[]; __sounds: string[] };
      return { notifications: w.__notifications, sounds: w.__sounds };
    });
    expect(told).toEqual({ notifications: ['专注完成|本次番茄钟已完成'], sounds: ['/sounds/complete-2.mp3'] });

    // after the "完成" moment the tray goes back to idle; then every call this page made, in order
    await page.waitForFunction(
      () => (window as unknown as { __trayCalls: TrayCall[] }).__trayCalls.at(-1)?.args.phase === 'idle',
      undefined,
      { timeout: 5000 },
    );
    const cmds = (await trayCalls()).map((c) => `${c.cmd} ${JSON.stringify(c.args)}`);
    expect(cmds).toEqual([
      expect.stringMatching(/^start_tray_countdown \{"endsAtMs":\d+\}$/),
      'stop_tray_countdown {}',
      'sync_tray_state {"phase":"done","remainingSec":0}',
      'sync_tray_state {"phase":"idle","remainingSec":0}',
    ]);
  });
});
