// The announcement of a completed focus session: a desktop notification inside the host, then the sound.
import { isHostRuntime } from '../host/hostBridge';
import { maybePlayPomodoroSound } from './pomodoroSounds';

/** Never fails and need not be awaited; each step's failure is dropped on its own. */
export async function notifyPomodoroComplete(): Promise<void> {
  if (isHostRuntime()) {
    try {
      const { showDesktopNotification } = await import('../host/desktopNotification');
      await showDesktopNotification('专注完成', '本次番茄钟已完成');
    } catch {
      // notifications refused or unavailable: the sound still plays
    }
  }
  await maybePlayPomodoroSound();
}
