// first, so that the task list call goes out before the rest of the code is evaluated
import './lib/app/api/startEarlyTaskList';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { AppProviders } from './components/app/AppProviders';
import { AppRoutes, preloadScreenAt } from './routes/AppRoutes';

// the start screen's code travels while the session is checked
preloadScreenAt(window.location.pathname);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BrowserRouter>
      <AppProviders>
        <AppRoutes />
      </AppProviders>
    </BrowserRouter>
  </StrictMode>,
);
