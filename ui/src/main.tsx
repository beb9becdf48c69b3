// first, so that the task list call goes out before the rest of the code is evaluated
import './lib/app/api/startEarlyTaskList';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { AppProviders } from './components/app/AppProviders';
import { preloadCodeForLongTaskList } from './components/app/tasks/longTaskListCode';
import { loadPersistedAuth } from './lib/app/storage/authSession';
import { AppRoutes, preloadScreen } from './routes/AppRoutes';
import { startScreenPath } from './routes/routeTable';

// the start screen's code travels while the session is checked
const startScreen = startScreenPath(window.location.pathname, Boolean(loadPersistedAuth()?.accessToken));
if (startScreen) preloadScreen(startScreen);
preloadCodeForLongTaskList();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <BrowserRouter>
      <AppProviders>
        <AppRoutes />
      </AppProviders>
    </BrowserRouter>
  </StrictMode>,
);
