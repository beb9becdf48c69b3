import { describe, expect, it } from 'vitest';
import { startScreenPath } from './routeTable';

describe('the screen a start shows first', () => {
  it.each([
    ['/app/tasks/', true, '/app/tasks/'],
    ['/app/tasks/', false, '/app/login/'],
    ['/app/profile/change-password/', true, '/app/profile/change-password/'],
    ['/app/', true, '/app/tasks/'],
    ['/app/', false, '/app/login/'],
    ['/app/login/', true, '/app/login/'],
    ['/app/register/', false, '/app/register/'],
    ['/app/categories/', true, '/app/profile/'],
    ['/app/categories/', false, '/app/login/'],
    ['/app/no-such-screen/', true, null],
    ['/app/tasks', true, '/app/tasks/'],
  ])('%s with a stored session %s: %s', (pathname, signedIn, expected) => {
    expect(startScreenPath(pathname, signedIn)).toBe(expected);
  });
});
