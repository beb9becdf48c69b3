import { describe, expect, it } from 'vitest';
import { accountDisplayName, avatarLetter, hasRealEmail, PHONE_ACCOUNT_EMAIL_SUFFIX } from './accountDisplay';

const PLACEHOLDER = `13800000000${PHONE_ACCOUNT_EMAIL_SUFFIX}`;

describe('accountDisplayName', () => {
  it.each<[string | null, string | null, string]>([
    ['a@example.com', '+8613800000000', '13800000000'],
    ['a@example.com', '+86+8612', '+8612'],
    ['a@example.com', '8613800000000', '8613800000000'],
    ['a@example.com', '+15550100', '+15550100'],
    [PLACEHOLDER, null, '手机账号'],
    ['a@example.com', null, 'a@example.com'],
    [null, null, '—'],
  ])('email %j, phone %j → %s', (email, phone, expected) => {
    expect(accountDisplayName(email, phone)).toBe(expected);
  });
});

describe('hasRealEmail', () => {
  it.each<[string | null, boolean]>([
    ['a@example.com', true],
    [PLACEHOLDER, false],
    ['', false],
    [null, false],
  ])('%j → %s', (email, expected) => {
    expect(hasRealEmail(email)).toBe(expected);
  });
});

describe('avatarLetter', () => {
  it.each([
    ['alice@example.com', 'A'],
    ['  bob', 'B'],
    ['手机账号', '手'],
    ['   ', '?'],
  ])('%j → %s', (name, expected) => {
    expect(avatarLetter(name)).toBe(expected);
  });
});
