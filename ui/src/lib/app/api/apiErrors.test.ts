import { describe, expect, it } from 'vitest';
import { AppSessionExpiredError, formatAppUserError, isAppSessionExpired, parseApiError } from './apiErrors';

describe('parseApiError', () => {
  it.each<[string, unknown, string]>([
    ['null', null, 'F'],
    ['a string body', '出错了', 'F'],
    ['an object without error', { message: 'x' }, 'F'],
    ['a non-string error', { error: { text: 'x' } }, 'F'],
    ['an empty error', { error: '' }, 'F'],
    ['a whitespace error', { error: '\n\t ' }, 'F'],
    ['an error text', { error: '邮箱已注册' }, '邮箱已注册'],
  ])('%s', (_, body, expected) => {
    expect(parseApiError(body, 'F')).toBe(expected);
  });
});

describe('formatAppUserError', () => {
  it.each<[string, unknown, string | null]>([
    ['an ended session shows nothing', new AppSessionExpiredError(), null],
    ['an error shows its message', new Error('网络错误'), '网络错误'],
    ['a thrown string shows the fallback', 'boom', '删除失败'],
  ])('%s', (_, err, expected) => {
    expect(formatAppUserError(err, '删除失败')).toBe(expected);
  });

  it('falls back to 操作失败 by default', () => {
    expect(formatAppUserError(undefined)).toBe('操作失败');
  });

  it('recognises the session marker by kind only', () => {
    expect(isAppSessionExpired(new AppSessionExpiredError())).toBe(true);
    expect(isAppSessionExpired(new Error('__app_session_expired__'))).toBe(false);
  });
});
