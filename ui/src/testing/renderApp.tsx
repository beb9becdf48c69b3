import { render } from '@testing-library/react';
import { useEffect } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { AppProviders } from '../components/app/AppProviders';
import { persistAuth } from '../lib/app/storage/authSession';
import { AppRoutes } from '../routes/AppRoutes';
import { installFakeService, type FakeHandler } from './fakeFetch';

let currentLocation = '';

function LocationProbe() {
  const location = useLocation();
  useEffect(() => {
    currentLocation = location.pathname + location.search;
  });
  return null;
}

/** The whole app (stores, shell, routes) at a path, with a way to read where it has navigated to. */
export function renderApp(path: string) {
  const view = render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders>
        <AppRoutes />
        <LocationProbe />
      </AppProviders>
    </MemoryRouter>,
  );
  return { ...view, location: () => currentLocation };
}

/**
 * The whole app at a path for a signed-in user, against a fake service that knows the user, default navigation
 * preferences and no categories; `handlers` add or replace answers (tasks, categories, …).
 */
export function renderSignedInApp(path: string, handlers: Record<string, FakeHandler>) {
  persistAuth({
    accessToken: 'acc',
    refreshToken: 'ref',
    userEmail: 'a@example.com',
    userId: 1,
    hasPassword: true,
    userPhone: null,
  });
  const service = installFakeService({
    'GET /v1/auth/me': () => ({ json: { id: 1, email: 'a@example.com', phone: null, hasPassword: true } }),
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: [] }),
    ...handlers,
  });
  return { ...renderApp(path), service };
}
