import { describe, expect, it } from 'vitest';
import {
  checkCodeLength,
  checkCurrentPasswordGiven,
  checkPasswordGiven,
  checkPasswordLength,
  checkPasswordsMatch,
} from './passwordChecks';

describe('credential field checks', () => {
  it.each<[string, () => string | null, string | null]>([
    ['given: spaces only are refused', () => checkPasswordGiven('   '), '请输入密码'],
    ['given: a typed password passes', () => checkPasswordGiven(' x '), null],
    ['length: eight spaces pass, length is not trimmed', () => checkPasswordLength('        '), null],
    ['length: seven characters are refused', () => checkPasswordLength('1234567'), '密码至少 8 位'],
    ['length: an emoji counts as one character', () => checkPasswordLength('😀😀😀😀'), '密码至少 8 位'],
    ['match: a differing confirmation', () => checkPasswordsMatch('abcdefgh', 'abcdefgH'), '两次输入的密码不一致'],
    ['match: two empty values match', () => checkPasswordsMatch('', ''), null],
    ['current: blank is refused', () => checkCurrentPasswordGiven(' '), '请输入当前密码'],
    ['code: six digits with spaces around pass', () => checkCodeLength(' 123456 '), null],
    ['code: five digits are refused', () => checkCodeLength('12345'), '请输入 6 位验证码'],
  ])('%s', (_, check, expected) => {
    expect(check()).toBe(expected);
  });
});
