import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ALL_NAV_KEYS, type AppNavKey, type NavPrefsDto } from '../../lib/app/rules/navCatalog';
import { deferred, installFakeService, type FakeHandler } from '../../testing/fakeFetch';
import { AuthProvider } from './AuthProvider';
import { NavPreferencesProvider, useNavPreferences } from './NavPreferencesProvider';
import { signInFakeService } from '../../testing/signedInService';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AuthProvider>
    <NavPreferencesProvider>{children}</NavPreferencesProvider>
  </AuthProvider>
);

const NAV = 'GET /v1/users/me/nav-prefs';
const SAVE = 'PUT /v1/users/me/nav-prefs';
const RESET = 'DELETE /v1/users/me/nav-prefs';

function signedIn(handlers: Record<string, FakeHandler>) {
  return signInFakeService({
    ...handlers,
  });
}

function record(navOrder: AppNavKey[] | null, hiddenKeys: AppNavKey[]): NavPrefsDto {
  return { navOrder, hiddenKeys, updatedAt: null };
}

async function renderNav() {
  const hook = renderHook(() => useNavPreferences(), { wrapper });
  await waitFor(() => expect(hook.result.current.ready).toBe(true));
  return hook;
}

const visibleKeys = (hook: Awaited<ReturnType<typeof renderNav>>) =>
  hook.result.current.visibleNavItems.map((i) => i.key);

afterEach(() => {
  delete (window as unknown as Record<string, unknown>).__TALLYWAY_HOST__;
});

describe('NavPreferencesProvider loading', () => {
  it('takes order and hiding from the service', async () => {
    signedIn({ [NAV]: () => ({ json: record(['archive', 'tasks'], ['quadrant']) }) });
    const hook = await renderNav();
    expect(visibleKeys(hook)).toEqual(['archive', 'tasks', 'calendar', 'assistant', 'thoughts', 'leaderboard']);
  });

  it.each<[string, FakeHandler]>([
    ['an error answer', () => ({ status: 500 })],
    ['a body that is not JSON', () => ({ text: '<html>' })],
  ])('falls back to the defaults silently on %s', async (_, handler) => {
    signedIn({ [NAV]: handler });
    const hook = await renderNav();
    expect(visibleKeys(hook)).toEqual(['tasks', 'quadrant', 'assistant', 'thoughts', 'archive']);
  });

  it('uses the defaults without a request when signed out', async () => {
    const service = installFakeService({});
    const hook = await renderNav();
    expect(hook.result.current.navOrder).toEqual([...ALL_NAV_KEYS]);
    expect(hook.result.current.hiddenKeys).toEqual(['calendar', 'leaderboard']);
    expect(service.requests).toHaveLength(0);
  });

  it('shows pomodoro inside the host only', async () => {
    (window as unknown as Record<string, unknown>).__TALLYWAY_HOST__ = {
      invoke: async () => null,
      listen: async () => () => {},
    };
    signedIn({ [NAV]: () => ({ json: record(null, []) }) });
    const hook = await renderNav();
    expect(visibleKeys(hook)).toContain('pomodoro');
    expect(hook.result.current.totalSettingsCount).toBe(8);
  });
});

describe('NavPreferencesProvider saving', () => {
  it('refuses to hide the last visible settings entry, without a request', async () => {
    const others = ALL_NAV_KEYS.filter((k) => k !== 'tasks');
    const service = signedIn({ [NAV]: () => ({ json: record([...ALL_NAV_KEYS], others) }) });
    const hook = await renderNav();
    let result = true;
    await act(async () => {
      result = await hook.result.current.setNavHidden('tasks', true);
    });
    expect(result).toBe(false);
    expect(service.to(SAVE)).toHaveLength(0);
  });

  it('in a browser, leaves exactly one entry when all other settings entries are hidden', async () => {
    const service = signedIn({ [NAV]: () => ({ json: record([...ALL_NAV_KEYS], []) }), [SAVE]: () => ({ json: {} }) });
    const hook = await renderNav();
    for (const key of ['quadrant', 'calendar', 'assistant', 'thoughts', 'leaderboard', 'archive'] as const) {
      await act(() => hook.result.current.setNavHidden(key, true));
    }
    await act(() => hook.result.current.setNavHidden('tasks', true));
    expect(visibleKeys(hook)).toEqual(['tasks']);
    expect(hook.result.current.visibleCount).toBe(1);
    expect(JSON.parse(service.to(SAVE).at(-1)!.body!).hiddenKeys).toEqual([
      'quadrant',
      'calendar',
      'assistant',
      'thoughts',
      'leaderboard',
      'archive',
    ]);
  });

  it('changes nothing and sends nothing for a key already in the wanted state', async () => {
    const service = signedIn({ [NAV]: () => ({ json: record(null, []) }) });
    const hook = await renderNav();
    await act(async () => {
      expect(await hook.result.current.setNavHidden('calendar', true)).toBe(true);
      expect(await hook.result.current.setNavHidden('tasks', false)).toBe(true);
    });
    expect(service.to(SAVE)).toHaveLength(0);
  });

  it('shows a change at once and rolls it back when the save fails', async () => {
    const answer = deferred<{ status: number; json: unknown }>();
    signedIn({ [NAV]: () => ({ json: record(null, []) }), [SAVE]: () => answer.promise });
    const hook = await renderNav();
    let saving!: Promise<boolean>;
    act(() => {
      saving = hook.result.current.setNavHidden('quadrant', true);
    });
    await waitFor(() => expect(visibleKeys(hook)).not.toContain('quadrant'));
    answer.resolve({ status: 500, json: {} });
    await act(async () => {
      await expect(saving).rejects.toThrow('保存侧边栏设置失败 (500)');
    });
    expect(visibleKeys(hook)).toContain('quadrant');
  });

  it('keeps the previous order and hiding when a reset fails', async () => {
    signedIn({
      [NAV]: () => ({ json: record(['archive', 'tasks'], ['quadrant']) }),
      [RESET]: () => ({ status: 500, json: { error: '服务繁忙' } }),
    });
    const hook = await renderNav();
    const before = { order: hook.result.current.navOrder, hidden: hook.result.current.hiddenKeys };
    await act(async () => {
      await expect(hook.result.current.resetToDefault()).rejects.toThrow('服务繁忙');
    });
    expect(hook.result.current.navOrder).toEqual(before.order);
    expect(hook.result.current.hiddenKeys).toEqual(before.hidden);
  });

  it('saves a reorder of the browser list into the full order, pomodoro staying put', async () => {
    const service = signedIn({ [NAV]: () => ({ json: record([...ALL_NAV_KEYS], []) }), [SAVE]: () => ({ json: {} }) });
    const hook = await renderNav();
    const settings = hook.result.current.settingsNavItems.map((i) => i.key);
    await act(() => hook.result.current.reorderNavItems(settings, 'tasks', 'archive'));
    expect(JSON.parse(service.to(SAVE)[0].body!)).toEqual({
      navOrder: ['quadrant', 'calendar', 'assistant', 'thoughts', 'leaderboard', 'pomodoro', 'archive', 'tasks'],
      hiddenKeys: [],
    });
  });

  it('sends nothing for a drop onto itself or nowhere', async () => {
    const service = signedIn({ [NAV]: () => ({ json: record(null, []) }) });
    const hook = await renderNav();
    await act(async () => {
      await hook.result.current.reorderNavItems(['tasks', 'quadrant'], 'tasks', 'tasks');
      await hook.result.current.reorderNavItems(['tasks', 'quadrant'], 'tasks', null);
    });
    expect(service.to(SAVE)).toHaveLength(0);
  });
});
