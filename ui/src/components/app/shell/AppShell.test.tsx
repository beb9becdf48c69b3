import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appFetch } from '../../../lib/app/api/appFetch';
import { writePrefFlag } from '../../../lib/app/storage/prefs';
import { installFakeService, type FakeHandler } from '../../../testing/fakeFetch';
import { signInFakeService } from '../../../testing/signedInService';
import { renderApp } from '../../../testing/renderApp';

function present<T>(value: T | null | undefined): T {
  expect(value).toBeTruthy();
  return value!;
}

function signedIn(
  navPrefs: unknown = { navOrder: null, hiddenKeys: [], updatedAt: null },
  extra: Record<string, FakeHandler> = {},
) {
  return signInFakeService({
    'GET /v1/auth/me': () => ({ json: { id: 1, email: 'alice@example.com', phone: null, hasPassword: true } }),
    'GET /v1/users/me/nav-prefs': () => ({ json: navPrefs }),
    ...extra,
  });
}

/** The sidebar's entries, top to bottom (the screen inside the frame may have lists of its own). */
function sidebarLinks(): HTMLAnchorElement[] {
  return [...document.querySelectorAll<HTMLAnchorElement>('aside .app-nav-list a')];
}

afterEach(() => {
  document.documentElement.removeAttribute('data-pomodoro-focus');
  window.innerWidth = 1024;
  vi.useRealTimers();
});

describe('the sign-in gate', () => {
  it('sends a signed-out user to sign-in with the wanted path as next', async () => {
    installFakeService({});
    const app = renderApp('/app/calendar/');
    await waitFor(() => expect(app.location()).toBe('/app/login/?next=%2Fapp%2Fcalendar%2F'));
    expect(await screen.findByRole('heading', { name: '登录' })).toBeTruthy();
  });

  it('sends the user to sign-in the moment the session expires', async () => {
    signedIn(undefined, {
      'GET /v1/tasks': () => ({ status: 401 }),
      'POST /v1/auth/refresh': () => ({ status: 401 }),
    });
    const app = renderApp('/app/thoughts/');
    await screen.findByText('alice@example.com');
    await act(() => appFetch('/v1/tasks').catch(() => {}));
    await waitFor(() => expect(app.location()).toBe('/app/login/?next=%2Fapp%2Fthoughts%2F'));
  });

  it.each([
    ['/app/', '/app/tasks/'],
    ['/app/categories/', '/app/profile/'],
    ['/app/profile/sound-settings/pomodoro/', '/app/profile/'],
  ])('%s leads a signed-in user to %s', async (from, to) => {
    signedIn();
    const app = renderApp(from);
    await waitFor(() => expect(app.location()).toBe(to));
  });

  it('sends "/app/" to sign-in when signed out', async () => {
    installFakeService({});
    const app = renderApp('/app/');
    await waitFor(() => expect(app.location()).toBe('/app/login/'));
  });
});

describe('the sidebar', () => {
  it('lists the visible entries in the saved order and never pomodoro in a browser', async () => {
    signedIn({ navOrder: ['archive', 'pomodoro', 'tasks'], hiddenKeys: ['quadrant'], updatedAt: 'x' });
    renderApp('/app/tasks/');
    await waitFor(() =>
      expect(sidebarLinks().map((a) => a.textContent)).toEqual([
        '已完成',
        '任务',
        '日历',
        'AI 助手',
        '思虑深远',
        '周榜',
      ]),
    );
  });

  it.each([
    ['/app/archive/', '已完成', false],
    ['/app/reports/', null, false],
    ['/app/profile/', null, true],
    ['/app/profile/change-password/', null, false],
  ])('on %s lights up %s (account entry: %s)', async (path, activeLabel, accountActive) => {
    signedIn({ navOrder: null, hiddenKeys: [], updatedAt: null });
    renderApp(path);
    // the account entry's own name: the profile screen shows the address too
    const accountName = await waitFor(() => present(document.querySelector<HTMLElement>('.app-account-name')));
    await waitFor(() => expect(accountName.textContent).toBe('alice@example.com'));
    const active = sidebarLinks()
      .filter((a) => a.getAttribute('aria-current') === 'page')
      .map((a) => a.textContent);
    expect(active).toEqual(activeLabel ? [activeLabel] : []);
    const account = accountName.closest('a')!;
    expect(account.getAttribute('aria-current') === 'page').toBe(accountActive);
  });

  it('starts pinned, collapses into a stored "0", and a flyout that survives a quick leave and return', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    signedIn();
    const { container } = renderApp('/app/tasks/');
    const sidebar = await waitFor(() => present(container.querySelector<HTMLElement>('.app-sidebar')));
    expect(sidebar.style.width).toBe('14rem');

    fireEvent.click(within(sidebar).getByRole('button', { name: '收起侧边栏' }));
    expect(localStorage.getItem('prefs:appShellSidebarExpanded')).toBe('0');
    expect(sidebar.style.width).toBe('0px');

    const strip = container.querySelector('.app-sidebar-edge')!;
    const flyout = container.querySelector('.app-sidebar-flyout')!;
    fireEvent.mouseEnter(strip);
    expect(flyout.classList.contains('app-sidebar-flyout-open')).toBe(true);
    fireEvent.mouseLeave(strip);
    act(() => vi.advanceTimersByTime(150));
    fireEvent.mouseEnter(flyout);
    act(() => vi.advanceTimersByTime(300));
    expect(flyout.classList.contains('app-sidebar-flyout-open')).toBe(true);
    fireEvent.mouseLeave(flyout);
    act(() => vi.advanceTimersByTime(200));
    expect(flyout.classList.contains('app-sidebar-flyout-open')).toBe(false);

    fireEvent.mouseEnter(strip);
    fireEvent.click(within(flyout as HTMLElement).getByRole('button', { name: '展开侧边栏' }));
    expect(localStorage.getItem('prefs:appShellSidebarExpanded')).toBe('1');
    expect(sidebar.style.width).toBe('14rem');
    expect(container.querySelector('.app-sidebar-flyout')).toBeNull();
  });

  it('starts collapsed when that was stored', async () => {
    localStorage.setItem('prefs:appShellSidebarExpanded', '0');
    signedIn();
    const { container } = renderApp('/app/tasks/');
    await waitFor(() => expect(container.querySelector<HTMLElement>('.app-sidebar')?.style.width).toBe('0px'));
  });

  it('hides sidebar, strip and flyout while the pomodoro focus mode is on', async () => {
    localStorage.setItem('prefs:appShellSidebarExpanded', '0');
    signedIn();
    const { container } = renderApp('/app/tasks/');
    await waitFor(() => expect(container.querySelector('.app-sidebar')).not.toBeNull());
    act(() => document.documentElement.setAttribute('data-pomodoro-focus', '1'));
    await waitFor(() =>
      expect(container.querySelector('.app-sidebar, .app-sidebar-edge, .app-sidebar-flyout')).toBeNull(),
    );
    act(() => document.documentElement.setAttribute('data-pomodoro-focus', '0'));
    await waitFor(() => expect(container.querySelector('.app-sidebar')).not.toBeNull());
  });
});

describe('the content frame', () => {
  it.each([
    ['/app/profile/', null, 'none'],
    ['/app/tasks/', null, '56rem'],
    ['/app/thoughts/', null, '80rem'],
    ['/app/thoughts/', '0', '56rem'],
  ])('on %s with the thoughts sidebar pref %s is %s wide', async (path, thoughtPref, width) => {
    if (thoughtPref) localStorage.setItem('prefs:thoughtSidebarOpen', thoughtPref);
    signedIn();
    const { container } = renderApp(path);
    await waitFor(() =>
      expect(container.querySelector<HTMLElement>('.app-content-column')?.style.maxWidth).toBe(width),
    );
  });

  it('follows the thoughts sidebar pref as the thoughts screen writes it', async () => {
    signedIn();
    const { container } = renderApp('/app/thoughts/');
    const column = () => container.querySelector<HTMLElement>('.app-content-column');
    await waitFor(() => expect(present(column()).style.maxWidth).toBe('80rem'));
    act(() => writePrefFlag('prefs:thoughtSidebarOpen', false));
    await waitFor(() => expect(column()?.style.maxWidth).toBe('56rem'));
  });
});

describe('narrow windows', () => {
  it('replace the sidebar with a header whose drop-down navigates', async () => {
    window.innerWidth = 600;
    signedIn();
    const app = renderApp('/app/tasks/');
    await waitFor(() => expect(app.container.querySelector('.app-narrow-header')).not.toBeNull());
    expect(app.container.querySelector('.app-sidebar')).toBeNull();
    // the header's navigation loads on demand
    fireEvent.mouseDown(await screen.findByRole('combobox'));
    fireEvent.click(await screen.findByTitle('AI 助手'));
    await waitFor(() => expect(app.location()).toBe('/app/assistant/'));
  });
});
