// The completion sounds: the catalogue, the two preferences (on/off, which sound) and playback.
import { writePrefFlag, writePrefValue } from '../storage/prefs';

export const SOUND_OPTIONS = [
  { id: '1', label: '长铃' },
  { id: '2', label: '铃声' },
  { id: '3', label: '轻柔' },
  { id: '4', label: '清脆叮' },
  { id: '5', label: '短叮' },
] as const;

export type SoundId = (typeof SOUND_OPTIONS)[number]['id'];

export const DEFAULT_POMODORO_SOUND_ID: SoundId = '2';
export const PREF_POMODORO_SOUND_ENABLED = 'prefs:pomodoroSoundEnabled';
export const PREF_POMODORO_SOUND_ID = 'prefs:pomodoroSoundId';

export function isSoundId(text: unknown): text is SoundId {
  return SOUND_OPTIONS.some((option) => option.id === text);
}

/** The clip's address from the bundle root. */
export function soundUrlForId(id: SoundId): string {
  return `/sounds/complete-${id}.mp3`;
}

/** Local storage, or null where there is none (code run outside a web view, or storage refused). */
function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** On unless switched off: a missing value is on, any text but "1" is off. */
export function loadPomodoroSoundEnabled(): boolean {
  const value = storage()?.getItem(PREF_POMODORO_SOUND_ENABLED) ?? null;
  return value === null || value === '1';
}

export function loadPomodoroSoundId(): SoundId {
  const value = storage()?.getItem(PREF_POMODORO_SOUND_ID);
  return isSoundId(value) ? value : DEFAULT_POMODORO_SOUND_ID;
}

export function savePomodoroSoundEnabled(on: boolean): void {
  if (storage()) writePrefFlag(PREF_POMODORO_SOUND_ENABLED, on);
}

export function savePomodoroSoundId(id: SoundId): void {
  if (storage()) writePrefValue(PREF_POMODORO_SOUND_ID, id);
}

/**
 * Starts the clip and resolves once it plays, or once it could not (autoplay refused, file missing): a
 * missed sound is not worth telling the user about.
 */
export async function playPomodoroSound(id: SoundId): Promise<void> {
  try {
    await new Audio(soundUrlForId(id)).play();
  } catch {
    // nothing to do: the user only misses the sound
  }
}

export async function maybePlayPomodoroSound(): Promise<void> {
  if (loadPomodoroSoundEnabled()) await playPomodoroSound(loadPomodoroSoundId());
}
