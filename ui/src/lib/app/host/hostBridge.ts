// The UI side of the desktop host's contract: three tray commands and the "navigate-pomodoro" event.
// In a plain browser every call is a silent no-op. The transport is loaded lazily on first use.

import type { PomodoroPhase } from '../rules/pomodoroPhase';
import { HOST_BRIDGE_GLOBALS } from './hostBridgeGlobals';

/** Whether this page runs inside the desktop host. Evaluated at every call: the bridge may appear later. */
export function isHostRuntime(): boolean {
  if (import.meta.env.VITE_TALLYWAY_HOST_BUILD === '1') return true;
  if (typeof window === 'undefined') return false;
  const globals = window as unknown as Record<string, unknown>;
  return HOST_BRIDGE_GLOBALS.some((name) => globals[name] != null);
}

export async function startTrayCountdown(endsAtMs: number): Promise<void> {
  if (!isHostRuntime()) return;
  const { invokeHostCommand } = await import('./hostBridgeInvoke');
  await invokeHostCommand('start_tray_countdown', { endsAtMs });
}

export async function stopTrayCountdown(): Promise<void> {
  if (!isHostRuntime()) return;
  const { invokeHostCommand } = await import('./hostBridgeInvoke');
  await invokeHostCommand('stop_tray_countdown', {});
}

export async function syncTrayState(phase: PomodoroPhase, remainingSec: number): Promise<void> {
  if (!isHostRuntime()) return;
  const { invokeHostCommand } = await import('./hostBridgeInvoke');
  await invokeHostCommand('sync_tray_state', { phase, remainingSec });
}

/**
 * Calls `onNavigate` on each "navigate-pomodoro" event until the returned function is called. The function
 * can be called at any time and any number of times: called before the listener is registered, it removes
 * the listener as soon as registration completes, so a screen left quickly leaves nothing behind.
 */
export function listenNavigatePomodoro(onNavigate: () => void): () => void {
  if (!isHostRuntime()) return () => {};
  let unlisten: (() => void) | null = null;
  let stopped = false;
  void import('./hostBridgeEvents')
    .then(({ listenHostEvent }) => listenHostEvent('navigate-pomodoro', () => onNavigate()))
    .then((remove) => {
      if (stopped) remove();
      else unlisten = remove;
    })
    .catch(() => {
      // the screen works without the tray click; nothing to tell the user
    });
  return () => {
    if (stopped) return;
    stopped = true;
    unlisten?.();
    unlisten = null;
  };
}
