import { describe, expect, it } from 'vitest';
import { judgeEmojiInput } from './emojiInput';

describe('judgeEmojiInput', () => {
  it.each([
    ['', { kind: 'clear' }],
    ['   ', { kind: 'clear' }],
    ['🔥', { kind: 'accept', emoji: '🔥' }],
    [' 🔥 ', { kind: 'accept', emoji: '🔥' }],
    // one user-perceived character made of several code points
    ['❤️', { kind: 'accept', emoji: '❤️' }],
    ['👨‍👩‍👧', { kind: 'accept', emoji: '👨‍👩‍👧' }],
    ['👍🏽', { kind: 'accept', emoji: '👍🏽' }],
    // a paste of several: the first stands
    ['🔥🚀', { kind: 'accept', emoji: '🔥' }],
    ['🔥abc', { kind: 'accept', emoji: '🔥' }],
    ['a', { kind: 'reject' }],
    ['中', { kind: 'reject' }],
    ['1', { kind: 'reject' }],
  ])('%j → %j', (text, judgement) => {
    expect(judgeEmojiInput(text)).toEqual(judgement);
  });
});
