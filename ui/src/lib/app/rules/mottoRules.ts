// How a motto is checked and shown in the profile's list.
import type { MottoDto, MottoInput } from '../api/mottosApi';

/** A user keeps at most this many mottos. */
export const MAX_MOTTOS = 10;
export const MAX_MOTTO_TEXT = 500;
export const MAX_MOTTO_EXTRA = 255;

/** The trimmed author and note joined by " · ", leaving out the empty ones; empty when both are. */
export function mottoByline(motto: Pick<MottoDto, 'author' | 'note'>): string {
  return [motto.author, motto.note]
    .map((part) => (part ?? '').trim())
    .filter((part) => part !== '')
    .join(' · ');
}

/** The fields as they are sent: trimmed, empty author and note as null; null when a limit is broken. */
export function mottoInputFromFields(text: string, author: string, note: string): MottoInput | null {
  const input = { text: text.trim(), author: author.trim(), note: note.trim() };
  const length = (value: string) => [...value].length;
  if (input.text === '' || length(input.text) > MAX_MOTTO_TEXT) return null;
  if (length(input.author) > MAX_MOTTO_EXTRA || length(input.note) > MAX_MOTTO_EXTRA) return null;
  return { text: input.text, author: input.author || null, note: input.note || null };
}
