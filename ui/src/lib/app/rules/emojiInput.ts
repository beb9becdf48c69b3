// What the tag editor's emoji field keeps of what was typed or pasted, judged by user-perceived characters.

export type EmojiJudgement =
  | { kind: 'clear' }
  | { kind: 'accept'; emoji: string }
  /** Not an emoji: the field keeps its previous value and says "仅支持 emoji". */
  | { kind: 'reject' };

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
const PICTOGRAPHIC = /\p{Extended_Pictographic}/u;

export function judgeEmojiInput(text: string): EmojiJudgement {
  const clusters = Array.from(segmenter.segment(text.trim()), (s) => s.segment);
  if (clusters.length === 0) return { kind: 'clear' };
  // several characters (a paste): the first one stands for the whole
  if (clusters.length > 1) return { kind: 'accept', emoji: clusters[0] };
  return PICTOGRAPHIC.test(clusters[0]) ? { kind: 'accept', emoji: clusters[0] } : { kind: 'reject' };
}
