import { describe, expect, it } from 'vitest';
import { installFakeService } from '../../../testing/fakeFetch';
import { persistAuth } from '../storage/authSession';
import {
  fetchPomodoroTodaySummary,
  fetchRunningPomodoroSession,
  finishPomodoroSession,
  PomodoroApiError,
  startPomodoroSession,
} from './pomodoroApi';

const SESSION = { id: 'p1', startedAt: '2026-03-01T08:00:00.000Z', plannedDurationSec: 1500, taskId: null };

function signIn() {
  persistAuth({
    accessToken: 'A',
    refreshToken: 'R',
    userEmail: 'a@example.com',
    userId: 7,
    hasPassword: true,
    userPhone: null,
  });
}

describe('session calls', () => {
  it('send their paths and bodies with the token, and return the records', async () => {
    signIn();
    const service = installFakeService({
      'POST /v1/pomodoro/sessions': () => ({ status: 201, json: SESSION }),
      'GET /v1/pomodoro/sessions/running': () => ({ json: SESSION }),
      'PATCH /v1/pomodoro/sessions/p1': () => ({ json: { ...SESSION, status: 'completed' } }),
      'GET /v1/pomodoro/sessions/today': () => ({ json: { started: 3, completed: 2, focusMinutes: 50 } }),
    });
    await expect(startPomodoroSession({ plannedDurationSec: 1500, taskId: null })).resolves.toEqual(SESSION);
    await expect(fetchRunningPomodoroSession()).resolves.toEqual(SESSION);
    await expect(finishPomodoroSession('p1', { status: 'completed', actualDurationSec: 1500 })).resolves.toMatchObject({
      id: 'p1',
    });
    await expect(fetchPomodoroTodaySummary()).resolves.toEqual({ started: 3, completed: 2, focusMinutes: 50 });

    const [start] = service.to('POST /v1/pomodoro/sessions');
    expect(JSON.parse(start.body!)).toEqual({ plannedDurationSec: 1500, taskId: null });
    expect(start.headers.get('Authorization')).toBe('Bearer A');
    const [finish] = service.to('PATCH /v1/pomodoro/sessions/p1');
    expect(JSON.parse(finish.body!)).toEqual({ status: 'completed', actualDurationSec: 1500 });
  });

  it('keeps a session id inside its own path', async () => {
    signIn();
    const service = installFakeService({
      'PATCH /v1/pomodoro/sessions/..%2F..%2Fauth%2Fme': () => ({ json: SESSION }),
    });
    await finishPomodoroSession('../../auth/me', { status: 'abandoned', actualDurationSec: 3 });
    expect(service.requests.map((r) => r.path)).toEqual(['/v1/pomodoro/sessions/..%2F..%2Fauth%2Fme']);
  });

  it('answers null for 204 without reading a body', async () => {
    signIn();
    installFakeService({ 'GET /v1/pomodoro/sessions/running': () => ({ status: 204 }) });
    await expect(fetchRunningPomodoroSession()).resolves.toBeNull();
  });

  it.each<[string, () => Promise<unknown>, string, { status: number; json?: unknown; text?: string }, string]>([
    [
      'a start refused with the service text',
      () => startPomodoroSession({ plannedDurationSec: 60, taskId: 't1' }),
      'POST /v1/pomodoro/sessions',
      { status: 409, json: { error: '已有进行中的番茄钟' } },
      '已有进行中的番茄钟',
    ],
    [
      'a start failing without a text',
      () => startPomodoroSession({ plannedDurationSec: 60, taskId: null }),
      'POST /v1/pomodoro/sessions',
      { status: 500 },
      '开始番茄钟失败 (500)',
    ],
    [
      'a finish answered with HTML',
      () => finishPomodoroSession('p1', { status: 'completed', actualDurationSec: 1 }),
      'PATCH /v1/pomodoro/sessions/p1',
      { status: 503, text: '<html>busy</html>' },
      '结束番茄钟失败 (503)',
    ],
    [
      'a running-session lookup with a non-text error field',
      () => fetchRunningPomodoroSession(),
      'GET /v1/pomodoro/sessions/running',
      { status: 502, json: { error: 42 } },
      '加载进行中的番茄钟失败 (502)',
    ],
  ])('%s raises PomodoroApiError', async (_, call, route, answer, message) => {
    signIn();
    installFakeService({ [route]: () => answer });
    const err = await call().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(PomodoroApiError);
    expect(err).toMatchObject({ name: 'PomodoroApiError', status: answer.status, message });
  });
});
