// A stand-in for the audio element in tests.
import { vi } from 'vitest';

/** Replaces the audio element: records the files played; `play` answers as given. */
export function fakeAudio(play: () => Promise<void> = () => Promise.resolve()): string[] {
  const played: string[] = [];
  vi.stubGlobal(
    'Audio',
    class {
      constructor(readonly src: string) {}
      play() {
        played.push(this.src);
        return play();
      }
    },
  );
  return played;
}
