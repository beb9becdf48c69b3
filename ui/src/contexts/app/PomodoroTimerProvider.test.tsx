import { act, render, renderHook } from '@testing-library/react';
import { StrictMode, useEffect, type ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeService, type FakeHandler, type RecordedRequest } from '../../testing/fakeFetch';
import { persistAuth } from '../../lib/app/storage/authSession';
// loaded up front, so that the lazy imports inside the timer resolve within a flush
import '../../lib/app/host/hostBridgeInvoke';
import '../../lib/app/host/hostBridgeEvents';
import '../../lib/app/host/desktopNotification';
import { loadStoredPomodoroSession, saveStoredPomodoroSession } from '../../lib/app/storage/pomodoroStoredSession';
import { START_CONFLICT_MESSAGE } from '../../lib/app/pomodoro/pomodoroTimerEngine';
import type { ActiveSession } from '../../lib/app/rules/pomodoroPhase';
import { AuthProvider } from './AuthProvider';
import { PomodoroTimerProvider, usePomodoroTimer } from './PomodoroTimerProvider';
import { TaskProvider } from './TaskProvider';

type Globals = Record<string, unknown>;

const NOW = Date.parse('2026-03-01T08:00:00.000Z');
const iso = (ms: number) => new Date(ms).toISOString();

interface FakeSession extends ActiveSession {
  status: 'running' | 'completed' | 'abandoned';
  actualDurationSec?: number;
}

/**
 * The focus-session part of the service: one running session per user, 409 on a second start. `elsewhere`
 * puts in a session that another device started; `finishGate` holds finish answers back; `refuseFinish`
 * answers them 500 without closing anything.
 */
function fakePomodoroService(options: { startStatus?: number } = {}) {
  const sessions: FakeSession[] = [];
  let next = 1;
  const control = { finishGate: null as Promise<void> | null, refuseFinish: false };
  const running = () => sessions.find((s) => s.status === 'running');
  const finish = async (r: RecordedRequest) => {
    if (control.finishGate) await control.finishGate;
    if (control.refuseFinish) return { status: 500 };
    const s = sessions.find((x) => x.id === r.path.split('/').pop());
    if (!s) return { status: 404, json: { error: 'no such session' } };
    Object.assign(s, JSON.parse(r.body!));
    return { json: s };
  };
  const add = (s: FakeSession) => {
    sessions.push(s);
    handlers[`PATCH /v1/pomodoro/sessions/${s.id}`] = finish;
    return s;
  };
  const handlers: Record<string, FakeHandler> = {
    'GET /v1/auth/me': () => ({ json: { id: 7, email: 'a@example.com', phone: null, hasPassword: true } }),
    'GET /v1/tasks': () => ({
      json: [
        {
          id: 't1',
          title: '写周报',
          dueAt: null,
          note: null,
          category: null,
          completed: false,
          createdAt: iso(NOW),
          updatedAt: iso(NOW),
        },
      ],
    }),
    'POST /v1/pomodoro/sessions': (r) => {
      if (options.startStatus) return { status: options.startStatus, json: { error: '服务暂不可用' } };
      if (running()) return { status: 409, json: { error: 'a session is already running' } };
      const body = JSON.parse(r.body!);
      const s = add({
        id: `p${next++}`,
        startedAt: iso(Date.now()),
        plannedDurationSec: body.plannedDurationSec,
        taskId: body.taskId,
        status: 'running',
      });
      return { status: 201, json: s };
    },
    'GET /v1/pomodoro/sessions/running': () => {
      const s = running();
      return s ? { json: s } : { status: 204 };
    },
    'GET /v1/pomodoro/sessions/today': () => ({
      json: {
        started: sessions.length,
        completed: sessions.filter((s) => s.status === 'completed').length,
        focusMinutes: 0,
      },
    }),
  };
  const service = installFakeService(handlers);
  return {
    ...service,
    control,
    sessions,
    add,
    elsewhere(startedAt: number, plannedDurationSec: number, taskId: string | null = null) {
      return add({ id: `p${next++}`, startedAt: iso(startedAt), plannedDurationSec, taskId, status: 'running' });
    },
    finishes: () =>
      service.requests
        .filter((r) => r.method === 'PATCH')
        .map((r) => ({ id: r.path.split('/').pop(), ...JSON.parse(r.body!) })),
  };
}

/** The host bridge as the page sees it; records every command in order. */
function installFakeBridge() {
  const calls: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  (window as unknown as Globals).__TALLYWAY_HOST__ = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      calls.push([cmd, ...Object.values(args)].join(' '));
      return null;
    }),
    listen: vi.fn(async (event: string, cb: (payload: unknown) => void) => {
      listeners.set(event, cb);
      return () => listeners.delete(event);
    }),
  };
  return { calls, emit: (event: string) => listeners.get(event)?.(null), listening: (e: string) => listeners.has(e) };
}

function fakeCompletionOutputs() {
  const notifications: string[] = [];
  const sounds: string[] = [];
  vi.stubGlobal(
    'Notification',
    class {
      static permission = 'granted';
      constructor(title: string, options?: NotificationOptions) {
        notifications.push(`${title}|${options?.body}`);
      }
    },
  );
  vi.stubGlobal(
    'Audio',
    class {
      constructor(readonly src: string) {}
      play() {
        sounds.push(this.src);
        return Promise.resolve();
      }
    },
  );
  return { notifications, sounds };
}

let location = '';
function LocationProbe() {
  const { pathname } = useLocation();
  useEffect(() => {
    location = pathname;
  });
  return null;
}

function Providers({ children }: { children: ReactNode }) {
  return (
    <MemoryRouter initialEntries={['/app/tasks/']}>
      <AuthProvider>
        <TaskProvider>
          <PomodoroTimerProvider>
            {children}
            <LocationProbe />
          </PomodoroTimerProvider>
        </TaskProvider>
      </AuthProvider>
    </MemoryRouter>
  );
}

/** Lets answers, lazy imports and state updates settle, moving the clock by `ms`. */
async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
  }
}

async function mountTimer() {
  const hook = renderHook(() => usePomodoroTimer(), { wrapper: Providers });
  await advance();
  return hook;
}

const stored = (startedAt: number, plannedDurationSec: number, taskId: string | null = null): ActiveSession => ({
  id: 'p-stored',
  startedAt: iso(startedAt),
  plannedDurationSec,
  taskId,
});

let bridge: ReturnType<typeof installFakeBridge>;
let outputs: ReturnType<typeof fakeCompletionOutputs>;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  persistAuth({
    accessToken: 'A',
    refreshToken: 'R',
    userEmail: 'a@example.com',
    userId: 7,
    hasPassword: true,
    userPhone: null,
  });
  bridge = installFakeBridge();
  outputs = fakeCompletionOutputs();
});

afterEach(() => {
  vi.useRealTimers();
  delete (window as unknown as Globals).__TALLYWAY_HOST__;
});

describe('a session from start to end', () => {
  it('runs out: completes with the planned length, announces, shows "完成" for 3 s', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    expect(bridge.calls).toEqual(['stop_tray_countdown']);

    act(() => {
      result.current.setPlannedMinutes(1);
      result.current.setLinkedTaskId('t1');
    });
    await act(() => result.current.start());
    expect(result.current).toMatchObject({ phase: 'running', remainingSec: 60, starting: false, startError: null });
    expect(JSON.parse(service.to('POST /v1/pomodoro/sessions')[0].body!)).toEqual({
      plannedDurationSec: 60,
      taskId: 't1',
    });
    expect(loadStoredPomodoroSession()).toMatchObject({ id: 'p1', plannedDurationSec: 60, taskId: 't1' });
    expect(bridge.calls.at(-1)).toBe(`start_tray_countdown ${NOW + 60_000}`);
    expect(result.current.resolveTaskTitle(result.current.linkedTaskId)).toBe('写周报');

    await advance(20_000);
    expect(result.current.remainingSec).toBe(40);

    bridge.calls.length = 0;
    await advance(40_000);
    expect(result.current).toMatchObject({ phase: 'done', remainingSec: 0 });
    expect(service.finishes()).toEqual([{ id: 'p1', status: 'completed', actualDurationSec: 60 }]);
    expect(loadStoredPomodoroSession()).toBeNull();
    expect(outputs.notifications).toEqual(['专注完成|本次番茄钟已完成']);
    expect(outputs.sounds).toEqual(['/sounds/complete-2.mp3']);
    expect(result.current.todaySummary).toMatchObject({ started: 1, completed: 1 });
    expect(bridge.calls).toEqual(['stop_tray_countdown', 'sync_tray_state done 0']);

    await advance(3000);
    expect(bridge.calls).toEqual(['stop_tray_countdown', 'sync_tray_state done 0', 'sync_tray_state idle 0']);
  });

  it.each([
    ['completes early', 'completeEarly', 'completed', 'done', 1] as const,
    ['abandons', 'abandon', 'abandoned', 'idle', 0] as const,
  ])('%s with the seconds actually elapsed', async (_, operation, status, phase, announced) => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    await act(() => result.current.start());
    await advance(90_500);
    bridge.calls.length = 0;
    await act(() => result.current[operation]());
    await advance();
    expect(result.current).toMatchObject({ phase, remainingSec: 0 });
    expect(service.finishes()).toEqual([{ id: 'p1', status, actualDurationSec: 90 }]);
    expect(outputs.notifications).toHaveLength(announced);
    expect(bridge.calls).toEqual(['stop_tray_countdown', `sync_tray_state ${phase} 0`]);
    expect(loadStoredPomodoroSession()).toBeNull();
  });

  it('ignores abandon and complete early unless running', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    await act(() => result.current.abandon());
    await act(() => result.current.start());
    await act(() => result.current.completeEarly());
    expect(result.current.phase).toBe('done');
    await act(() => result.current.abandon());
    await act(() => result.current.completeEarly());
    expect(service.finishes()).toHaveLength(1);
    expect(result.current.phase).toBe('done');
  });

  it('finishes once when a press, a tick and a return to the window meet', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    await act(() => result.current.start());
    const gate = deferred();
    service.control.finishGate = gate.promise;
    await advance(59_500);
    act(() => void result.current.completeEarly());
    await advance(1000);
    document.dispatchEvent(new Event('visibilitychange'));
    act(() => void result.current.completeEarly());
    act(() => void result.current.abandon());
    await advance();
    expect(service.finishes()).toHaveLength(1);
    gate.resolve();
    await advance();
    expect(result.current.phase).toBe('done');
    expect(service.finishes()).toEqual([{ id: 'p1', status: 'completed', actualDurationSec: 59 }]);
    expect(outputs.notifications).toHaveLength(1);
  });

  it('completes at once on returning to the window after its end passed', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    await act(() => result.current.start());
    // the machine slept: the clock jumps without the tick running
    vi.setSystemTime(NOW + 26 * 60_000);
    document.dispatchEvent(new Event('visibilitychange'));
    await advance();
    expect(result.current.phase).toBe('done');
    expect(service.finishes()).toEqual([{ id: 'p1', status: 'completed', actualDurationSec: 1500 }]);
  });

  it('still ends locally when the service cannot be told', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    await act(() => result.current.start());
    service.control.refuseFinish = true;
    await act(() => result.current.abandon());
    expect(result.current.phase).toBe('idle');
    expect(loadStoredPomodoroSession()).toBeNull();
  });
});

describe('start-up recovery', () => {
  it.each([
    // [label, started ms before now, planned s, finish sent, phase, remaining, tray calls]
    [
      'resumes a session still running',
      10 * 60_000,
      1500,
      [],
      'running',
      900,
      [`start_tray_countdown ${NOW + 15 * 60_000}`],
    ],
    [
      'completes silently one that ran out within the grace',
      1500_000 + 200_000,
      1500,
      [{ id: 'p-stored', status: 'completed', actualDurationSec: 1500 }],
      'done',
      0,
      ['stop_tray_countdown', 'sync_tray_state done 0'],
    ],
    [
      'abandons one that ran out beyond the grace',
      1500_000 + 400_000,
      1500,
      [{ id: 'p-stored', status: 'abandoned', actualDurationSec: 1900 }],
      'idle',
      0,
      ['stop_tray_countdown'],
    ],
  ] as const)('%s', async (_, ago, planned, finishes, phase, remaining, trayCalls) => {
    const service = fakePomodoroService();
    service.add({ ...stored(NOW - ago, planned, 't1'), status: 'running' });
    saveStoredPomodoroSession(stored(NOW - ago, planned, 't1'));
    const { result } = await mountTimer();
    expect(result.current).toMatchObject({ phase, remainingSec: remaining });
    expect(service.finishes()).toEqual(finishes);
    expect(bridge.calls).toEqual(trayCalls);
    expect(outputs.notifications).toEqual([]);
    expect(outputs.sounds).toEqual([]);
    expect(service.to('GET /v1/pomodoro/sessions/running')).toHaveLength(0);
    if (phase === 'running') expect(result.current).toMatchObject({ plannedMinutes: 25, linkedTaskId: 't1' });
    else expect(loadStoredPomodoroSession()).toBeNull();
  });

  it('adopts the session another device runs when nothing is stored, and keeps it', async () => {
    const service = fakePomodoroService();
    const other = service.elsewhere(NOW - 5 * 60_000, 45 * 60, 't1');
    const { result } = await mountTimer();
    expect(result.current).toMatchObject({
      phase: 'running',
      remainingSec: 40 * 60,
      plannedMinutes: 45,
      linkedTaskId: 't1',
    });
    expect(loadStoredPomodoroSession()).toMatchObject({ id: other.id });
    expect(bridge.calls).toEqual(['stop_tray_countdown', `start_tray_countdown ${NOW + 40 * 60_000}`]);
  });

  it('stays idle when the service has nothing running or cannot be asked', async () => {
    const service = installFakeService({});
    const { result } = await mountTimer();
    expect(result.current).toMatchObject({ phase: 'idle', remainingSec: 0, todaySummary: null });
    expect(service.to('GET /v1/pomodoro/sessions/running')).toHaveLength(1);
  });

  it('recovers once and keeps ticking when effects run twice (strict mode)', async () => {
    const service = fakePomodoroService();
    service.elsewhere(NOW, 25 * 60, null);
    const { result } = renderHook(() => usePomodoroTimer(), {
      wrapper: ({ children }) => (
        <StrictMode>
          <Providers>{children}</Providers>
        </StrictMode>
      ),
    });
    await advance(5000);
    expect(service.to('GET /v1/pomodoro/sessions/running')).toHaveLength(1);
    expect(result.current).toMatchObject({ phase: 'running', remainingSec: 25 * 60 - 5 });
  });
});

describe('a start refused because a session already runs', () => {
  it('resumes the running session without an error', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    const other = service.elsewhere(NOW, 15 * 60, null);
    await act(() => result.current.start());
    expect(result.current).toMatchObject({
      phase: 'running',
      remainingSec: 900,
      plannedMinutes: 15,
      startError: null,
      starting: false,
    });
    expect(loadStoredPomodoroSession()?.id).toBe(other.id);
  });

  it('abandons a stale one and starts again once', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    const stale = service.elsewhere(NOW - 2 * 3600_000, 25 * 60, null);
    await act(() => result.current.start());
    expect(result.current).toMatchObject({ phase: 'running', startError: null, remainingSec: 1500 });
    expect(service.finishes()).toEqual([{ id: stale.id, status: 'abandoned', actualDurationSec: 7200 }]);
    expect(service.to('POST /v1/pomodoro/sessions')).toHaveLength(2);
    expect(loadStoredPomodoroSession()?.id).not.toBe(stale.id);
  });

  it('shows the conflict text when the retry is refused as well', async () => {
    const service = fakePomodoroService();
    const { result } = await mountTimer();
    service.elsewhere(NOW - 2 * 3600_000, 25 * 60, null);
    // a stale session that the service will not close: every start stays refused
    service.control.refuseFinish = true;
    const conflicting = service.sessions[0];
    await act(() => result.current.start());
    expect(conflicting.status).toBe('running');
    expect(service.to('POST /v1/pomodoro/sessions')).toHaveLength(2);
    expect(result.current).toMatchObject({ phase: 'idle', startError: START_CONFLICT_MESSAGE, starting: false });
    act(() => result.current.clearStartError());
    expect(result.current.startError).toBeNull();
  });

  it('shows the service text for any other failure', async () => {
    fakePomodoroService({ startStatus: 503 });
    const { result } = await mountTimer();
    await act(() => result.current.start());
    expect(result.current).toMatchObject({ phase: 'idle', startError: '服务暂不可用', starting: false });
  });
});

describe('the store around the screens', () => {
  it('clamps planned lengths and resolves task titles', async () => {
    fakePomodoroService();
    const { result } = await mountTimer();
    const stored: number[] = [];
    for (const m of [0.4, 200, 24.5]) {
      act(() => result.current.setPlannedMinutes(m));
      stored.push(result.current.plannedMinutes);
    }
    expect(stored).toEqual([1, 120, 25]);
    expect([null, 'gone', 't1'].map((id) => result.current.resolveTaskTitle(id))).toEqual([
      '专注中',
      '专注中',
      '写周报',
    ]);
  });

  it('routes a click on the menu-bar countdown to the pomodoro screen', async () => {
    fakePomodoroService();
    await mountTimer();
    expect(location).toBe('/app/tasks/');
    act(() => bridge.emit('navigate-pomodoro'));
    expect(location).toBe('/app/pomodoro/');
  });

  it('cannot be used outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Probe() {
      usePomodoroTimer();
      return null;
    }
    expect(() => render(<Probe />)).toThrow('usePomodoroTimer must be used within PomodoroTimerProvider');
  });
});
