import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeAudio } from '../../../testing/fakeAudio';
import { notifyPomodoroComplete } from './pomodoroComplete';
import { savePomodoroSoundEnabled } from './pomodoroSounds';

type Globals = Record<string, unknown>;

/** A notification interface with the given permission; records what was shown and what was asked. */
function fakeNotifications(permission: NotificationPermission, answer: NotificationPermission = permission) {
  const shown: Array<[string, string | undefined]> = [];
  const FakeNotification = class {
    static permission = permission;
    static requestPermission = vi.fn(async () => answer);
    constructor(title: string, options?: NotificationOptions) {
      shown.push([title, options?.body]);
    }
  };
  vi.stubGlobal('Notification', FakeNotification);
  return { shown, requestPermission: FakeNotification.requestPermission };
}

afterEach(() => {
  delete (window as unknown as Globals).__TALLYWAY_HOST__;
});

describe('notifyPomodoroComplete', () => {
  it.each<[string, boolean, boolean, NotificationPermission, NotificationPermission, string[], string[]]>([
    [
      'inside the host with the sound on',
      true,
      true,
      'granted',
      'granted',
      ['专注完成|本次番茄钟已完成'],
      ['/sounds/complete-2.mp3'],
    ],
    ['inside the host with the sound off', true, false, 'granted', 'granted', ['专注完成|本次番茄钟已完成'], []],
    ['inside the host, asking first', true, false, 'default', 'granted', ['专注完成|本次番茄钟已完成'], []],
    ['inside the host, notifications refused', true, true, 'default', 'denied', [], ['/sounds/complete-2.mp3']],
    ['in a browser with the sound off', false, false, 'granted', 'granted', [], []],
    ['in a browser with the sound on', false, true, 'granted', 'granted', [], ['/sounds/complete-2.mp3']],
  ])('%s', async (_, host, soundOn, permission, answer, notifications, sounds) => {
    if (host) (window as unknown as Globals).__TALLYWAY_HOST__ = { invoke: vi.fn(), listen: vi.fn() };
    savePomodoroSoundEnabled(soundOn);
    const { shown } = fakeNotifications(permission, answer);
    const played = fakeAudio();
    await notifyPomodoroComplete();
    expect(shown.map(([t, b]) => `${t}|${b}`)).toEqual(notifications);
    expect(played).toEqual(sounds);
  });

  it('never fails, even where the web view has no notifications', async () => {
    (window as unknown as Globals).__TALLYWAY_HOST__ = { invoke: vi.fn(), listen: vi.fn() };
    vi.stubGlobal('Notification', undefined);
    const played = fakeAudio();
    await expect(notifyPomodoroComplete()).resolves.toBeUndefined();
    expect(played).toEqual(['/sounds/complete-2.mp3']);
  });
});
