import { describe, expect, it } from 'vitest';
import {
  AUTH_SESSION_KEY,
  LAST_LOGIN_EMAIL_KEY,
  loadLastLoginEmail,
  loadPersistedAuth,
  persistAuth,
  persistLastLoginEmail,
} from './authSession';

describe('stored session', () => {
  it.each([
    ['text that is not JSON', '{oops'],
    ['a JSON value that is not an object', '42'],
    ['JSON null', 'null'],
  ])('reads %s as no session and leaves the text in place', (_, raw) => {
    localStorage.setItem(AUTH_SESSION_KEY, raw);
    expect(loadPersistedAuth()).toBeNull();
    expect(localStorage.getItem(AUTH_SESSION_KEY)).toBe(raw);
  });

  it('writes the fields in their fixed order', () => {
    persistAuth({ userPhone: null, hasPassword: true, userId: 1, userEmail: 'e', refreshToken: 'r', accessToken: 'a' });
    expect(localStorage.getItem(AUTH_SESSION_KEY)).toBe(
      '{"accessToken":"a","refreshToken":"r","userEmail":"e","userId":1,"hasPassword":true,"userPhone":null}',
    );
  });
});

describe('last sign-in e-mail', () => {
  it('is stored trimmed and an all-blank one writes nothing', () => {
    persistLastLoginEmail('  a@example.com ');
    expect(localStorage.getItem(LAST_LOGIN_EMAIL_KEY)).toBe('a@example.com');
    persistLastLoginEmail('   ');
    expect(loadLastLoginEmail()).toBe('a@example.com');
  });

  it('reads as empty when absent', () => {
    expect(loadLastLoginEmail()).toBe('');
  });
});
