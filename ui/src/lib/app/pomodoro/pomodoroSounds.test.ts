import { describe, expect, it, vi } from 'vitest';
import {
  loadPomodoroSoundEnabled,
  loadPomodoroSoundId,
  maybePlayPomodoroSound,
  playPomodoroSound,
  PREF_POMODORO_SOUND_ENABLED,
  PREF_POMODORO_SOUND_ID,
  savePomodoroSoundEnabled,
  savePomodoroSoundId,
} from './pomodoroSounds';
import { fakeAudio } from '../../../testing/fakeAudio';

describe('sound preferences', () => {
  it.each<[string | null, boolean]>([
    [null, true],
    ['1', true],
    ['0', false],
    ['true', false],
    ['', false],
  ])('enabled stored as %j reads %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem(PREF_POMODORO_SOUND_ENABLED, stored);
    expect(loadPomodoroSoundEnabled()).toBe(expected);
  });

  it.each<[string | null, string]>([
    [null, '2'],
    ['5', '5'],
    ['1', '1'],
    ['7', '2'],
    [' 3', '2'],
  ])('sound id stored as %j reads %s, leaving the stored text alone', (stored, expected) => {
    if (stored !== null) localStorage.setItem(PREF_POMODORO_SOUND_ID, stored);
    expect(loadPomodoroSoundId()).toBe(expected);
    expect(localStorage.getItem(PREF_POMODORO_SOUND_ID)).toBe(stored);
  });

  it('saves and tells the views of this window', () => {
    const seen: Array<[string | null, string | null]> = [];
    const onStorage = (e: StorageEvent) => seen.push([e.key, e.newValue]);
    window.addEventListener('storage', onStorage);
    savePomodoroSoundEnabled(false);
    savePomodoroSoundId('4');
    window.removeEventListener('storage', onStorage);
    expect(seen).toEqual([
      [PREF_POMODORO_SOUND_ENABLED, '0'],
      [PREF_POMODORO_SOUND_ID, '4'],
    ]);
    expect([loadPomodoroSoundEnabled(), loadPomodoroSoundId()]).toEqual([false, '4']);
  });

  it('reads the defaults and writes nothing where there is no local storage', () => {
    vi.stubGlobal('localStorage', undefined);
    expect([loadPomodoroSoundEnabled(), loadPomodoroSoundId()]).toEqual([true, '2']);
    expect(() => {
      savePomodoroSoundEnabled(false);
      savePomodoroSoundId('1');
    }).not.toThrow();
  });
});

describe('playback', () => {
  it('plays the chosen clip, the default one when nothing is stored', async () => {
    const played = fakeAudio();
    await maybePlayPomodoroSound();
    savePomodoroSoundId('5');
    await maybePlayPomodoroSound();
    expect(played).toEqual(['/sounds/complete-2.mp3', '/sounds/complete-5.mp3']);
  });

  it('plays nothing when switched off', async () => {
    const played = fakeAudio();
    savePomodoroSoundEnabled(false);
    await maybePlayPomodoroSound();
    expect(played).toEqual([]);
  });

  it('swallows a refused start', async () => {
    fakeAudio(() => Promise.reject(new DOMException('autoplay', 'NotAllowedError')));
    await expect(playPomodoroSound('1')).resolves.toBeUndefined();
  });
});
