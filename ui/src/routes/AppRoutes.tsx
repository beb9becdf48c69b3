import { Suspense } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { AppShell } from '../components/app/shell/AppShell';
import { FullPageSpinner } from '../components/app/FullPageSpinner';
import AppIndexPage from './page';
import { APP_ROUTES, type RedirectState, type ScreenPath } from './routeTable';
import { screenCode, type ScreenCode } from './screenCode';

// One chunk per screen, fetched on demand, so a route pays only for its own screen.
const SCREENS: Record<ScreenPath, ScreenCode> = {
  '/app/tasks/': screenCode(() => import('./tasks/page')),
  '/app/quadrant/': screenCode(() => import('./quadrant/page')),
  '/app/calendar/': screenCode(() => import('./calendar/page')),
  '/app/archive/': screenCode(() => import('./archive/page')),
  '/app/thoughts/': screenCode(() => import('./thoughts/page')),
  '/app/pomodoro/': screenCode(() => import('./pomodoro/page')),
  '/app/reports/': screenCode(() => import('./reports/page')),
  '/app/leaderboard/': screenCode(() => import('./leaderboard/page')),
  '/app/assistant/': screenCode(() => import('./assistant/page')),
  '/app/profile/': screenCode(() => import('./profile/page')),
  '/app/profile/change-password/': screenCode(() => import('./profile/change-password/page')),
  '/app/profile/set-password/': screenCode(() => import('./profile/set-password/page')),
  '/app/login/': screenCode(() => import('./login/page')),
  '/app/register/': screenCode(() => import('./register/page')),
};

/** Fetches a screen's code ahead of its first draw. */
export function preloadScreen(path: ScreenPath): void {
  SCREENS[path].preload();
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/app/" element={<AppIndexPage />} />
      <Route element={<AppShell />}>
        {APP_ROUTES.filter((r) => r.kind === 'shell').map((r) => {
          const { Screen } = SCREENS[r.path];
          return <Route key={r.path} path={r.path} element={<Screen />} />;
        })}
      </Route>
      {APP_ROUTES.filter((r) => r.kind === 'bare').map((r) => {
        const { Screen } = SCREENS[r.path];
        return (
          <Route
            key={r.path}
            path={r.path}
            element={
              <Suspense fallback={<FullPageSpinner />}>
                <Screen />
              </Suspense>
            }
          />
        );
      })}
      {APP_ROUTES.filter((r) => r.kind === 'redirect').map((r) => (
        <Route
          key={r.path}
          path={r.path}
          element={<Navigate replace to={r.redirectTo} state={{ openDialog: r.openDialog } satisfies RedirectState} />}
        />
      ))}
      <Route path="*" element={<Navigate replace to="/app/" />} />
    </Routes>
  );
}
