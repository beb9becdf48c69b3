import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../../testing/fakeFetch';
import {
  isHostRuntime,
  listenNavigatePomodoro,
  startTrayCountdown,
  stopTrayCountdown,
  syncTrayState,
} from './hostBridge';

type Globals = Record<string, unknown>;

function installBridge(name = '__TALLYWAY_HOST__') {
  const bridge = {
    invoke: vi.fn<(cmd: string, args: object) => Promise<unknown>>().mockResolvedValue(null),
    listen: vi.fn<(event: string, cb: (payload: unknown) => void) => Promise<() => void>>(),
  };
  (window as unknown as Globals)[name] = bridge;
  return bridge;
}

afterEach(() => {
  delete (window as unknown as Globals).__TALLYWAY_HOST__;
  delete (window as unknown as Globals).__TALLYWAY_INTERNALS__;
});

describe('host detection', () => {
  it('follows the bridge object as it appears, under either name', () => {
    expect(isHostRuntime()).toBe(false);
    installBridge('__TALLYWAY_INTERNALS__');
    expect(isHostRuntime()).toBe(true);
    delete (window as unknown as Globals).__TALLYWAY_INTERNALS__;
    expect(isHostRuntime()).toBe(false);
    installBridge('__TALLYWAY_HOST__');
    expect(isHostRuntime()).toBe(true);
  });

  it('treats a host build as the host whatever the globals say', () => {
    vi.stubEnv('VITE_TALLYWAY_HOST_BUILD', '1');
    expect(isHostRuntime()).toBe(true);
  });
});

describe('in a plain browser', () => {
  it('does nothing and resolves', async () => {
    await expect(Promise.all([startTrayCountdown(1), stopTrayCountdown(), syncTrayState('done', 0)])).resolves.toEqual([
      undefined,
      undefined,
      undefined,
    ]);
    const unsubscribe = listenNavigatePomodoro(() => {});
    expect(() => {
      unsubscribe();
      unsubscribe();
    }).not.toThrow();
  });
});

describe('inside the host', () => {
  it.each<[string, () => Promise<void>, string, object]>([
    [
      'startTrayCountdown',
      () => startTrayCountdown(1_700_000_000_000),
      'start_tray_countdown',
      { endsAtMs: 1_700_000_000_000 },
    ],
    ['stopTrayCountdown', () => stopTrayCountdown(), 'stop_tray_countdown', {}],
    [
      'syncTrayState',
      () => syncTrayState('running', 1499),
      'sync_tray_state',
      { phase: 'running', remainingSec: 1499 },
    ],
  ])('%s invokes %s with its arguments', async (_, call, cmd, args) => {
    const bridge = installBridge();
    await call();
    expect(bridge.invoke).toHaveBeenCalledWith(cmd, args);
  });

  it('passes a host failure on to the caller unchanged', async () => {
    const bridge = installBridge();
    bridge.invoke.mockRejectedValue('failed to set tray title');
    await expect(stopTrayCountdown()).rejects.toBe('failed to set tray title');
  });

  it('calls back on each navigate-pomodoro event until unsubscribed', async () => {
    const bridge = installBridge();
    const remove = vi.fn();
    let emit: (payload: unknown) => void = () => {};
    bridge.listen.mockImplementation(async (_event, cb) => {
      emit = cb;
      return remove;
    });
    const onNavigate = vi.fn();
    const unsubscribe = listenNavigatePomodoro(onNavigate);
    await vi.waitFor(() => expect(bridge.listen).toHaveBeenCalledWith('navigate-pomodoro', expect.any(Function)));
    await Promise.resolve();
    emit(null);
    emit(null);
    expect(onNavigate).toHaveBeenCalledTimes(2);
    unsubscribe();
    unsubscribe();
    expect(remove).toHaveBeenCalledTimes(1);
  });

  it('removes a listener whose screen was left before registration completed', async () => {
    const bridge = installBridge();
    const registered = deferred<() => void>();
    bridge.listen.mockReturnValue(registered.promise);
    const unsubscribe = listenNavigatePomodoro(() => {});
    unsubscribe();
    await vi.waitFor(() => expect(bridge.listen).toHaveBeenCalled());
    const remove = vi.fn();
    registered.resolve(remove);
    await vi.waitFor(() => expect(remove).toHaveBeenCalledTimes(1));
  });
});
