// Every URL the UI answers under "/app/". The build writes one entry document per path, and the router
// mounts one screen per path, so this list is the single place a route is added.

export type RouteKind =
  /** "/app/": waits for the auth store, then goes to the tasks or sign-in screen */
  | 'index'
  /** a screen inside the shell, behind the sign-in gate */
  | 'shell'
  /** a screen outside the shell (sign-in, registration) */
  | 'bare'
  /** replaces itself at once with `redirectTo` */
  | 'redirect';

/** A settings dialog of the profile screen that a redirect route opens. */
export type ProfileDialogName = 'categories' | 'pomodoroSound';

/** The navigation state a redirect hands to its target. */
export interface RedirectState {
  openDialog?: ProfileDialogName;
}

export interface AppRoute {
  readonly path: string;
  readonly kind: RouteKind;
  readonly redirectTo?: string;
  /** For a redirect: the profile dialog to open on arrival, as a user following the old link expects. */
  readonly openDialog?: ProfileDialogName;
}

export const APP_ROUTES = [
  { path: '/app/', kind: 'index' },
  { path: '/app/tasks/', kind: 'shell' },
  { path: '/app/quadrant/', kind: 'shell' },
  { path: '/app/calendar/', kind: 'shell' },
  { path: '/app/archive/', kind: 'shell' },
  { path: '/app/thoughts/', kind: 'shell' },
  { path: '/app/pomodoro/', kind: 'shell' },
  { path: '/app/reports/', kind: 'shell' },
  { path: '/app/leaderboard/', kind: 'shell' },
  { path: '/app/assistant/', kind: 'shell' },
  { path: '/app/profile/', kind: 'shell' },
  { path: '/app/profile/change-password/', kind: 'shell' },
  { path: '/app/profile/set-password/', kind: 'shell' },
  { path: '/app/login/', kind: 'bare' },
  { path: '/app/register/', kind: 'bare' },
  { path: '/app/categories/', kind: 'redirect', redirectTo: '/app/profile/', openDialog: 'categories' },
  { path: '/app/profile/categories/', kind: 'redirect', redirectTo: '/app/profile/', openDialog: 'categories' },
  {
    path: '/app/profile/sound-settings/pomodoro/',
    kind: 'redirect',
    redirectTo: '/app/profile/',
    openDialog: 'pomodoroSound',
  },
] as const satisfies readonly AppRoute[];

type RoutesOfKind<K extends RouteKind> = Extract<(typeof APP_ROUTES)[number], { kind: K }>['path'];

/** Paths that render a screen of their own (inside or outside the shell). */
export type ScreenPath = RoutesOfKind<'shell'> | RoutesOfKind<'bare'>;

/**
 * The screen a start at `pathname` shows once the session is checked, with or without a stored session; null
 * for a path the router sends elsewhere.
 */
export function startScreenPath(pathname: string, signedIn: boolean): ScreenPath | null {
  // the router takes a path with or without its closing slash
  const path = pathname.endsWith('/') ? pathname : `${pathname}/`;
  const route = APP_ROUTES.find((r) => r.path === path);
  if (!route) return null;
  const signIn = '/app/login/';
  switch (route.kind) {
    case 'bare':
      return route.path;
    case 'shell':
      return signedIn ? route.path : signIn;
    case 'index':
      return signedIn ? '/app/tasks/' : signIn;
    case 'redirect':
      return signedIn ? route.redirectTo : signIn;
  }
}

/** The bundle file that answers a route: "/app/tasks/" → "app/tasks/index.html". */
export function entryDocumentFile(routePath: string): string {
  return `${routePath.replace(/^\/+/, '')}index.html`;
}
