import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { AppShell } from '../components/app/shell/AppShell';
import { FullPageSpinner } from '../components/app/FullPageSpinner';
import AppIndexPage from './page';
import { APP_ROUTES, type RedirectState, type ScreenPath } from './routeTable';

// One lazily loaded chunk per screen, so a route pays only for its own screen.
const SCREENS: Record<ScreenPath, LazyExoticComponent<ComponentType>> = {
  '/app/tasks/': lazy(() => import('./tasks/page')),
  '/app/quadrant/': lazy(() => import('./quadrant/page')),
  '/app/calendar/': lazy(() => import('./calendar/page')),
  '/app/archive/': lazy(() => import('./archive/page')),
  '/app/thoughts/': lazy(() => import('./thoughts/page')),
  '/app/pomodoro/': lazy(() => import('./pomodoro/page')),
  '/app/reports/': lazy(() => import('./reports/page')),
  '/app/leaderboard/': lazy(() => import('./leaderboard/page')),
  '/app/assistant/': lazy(() => import('./assistant/page')),
  '/app/profile/': lazy(() => import('./profile/page')),
  '/app/profile/change-password/': lazy(() => import('./profile/change-password/page')),
  '/app/profile/set-password/': lazy(() => import('./profile/set-password/page')),
  '/app/login/': lazy(() => import('./login/page')),
  '/app/register/': lazy(() => import('./register/page')),
};

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/app/" element={<AppIndexPage />} />
      <Route element={<AppShell />}>
        {APP_ROUTES.filter((r) => r.kind === 'shell').map((r) => {
          const Screen = SCREENS[r.path];
          return <Route key={r.path} path={r.path} element={<Screen />} />;
        })}
      </Route>
      {APP_ROUTES.filter((r) => r.kind === 'bare').map((r) => {
        const Screen = SCREENS[r.path];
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
