// The frame of every signed-in screen: the sign-in gate, the sidebar (pinned, or a flyout from the left
// edge when collapsed), the narrow-window header, and the content frame.
import { Spin } from 'antd';
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { Navigate, Outlet, useLocation } from 'react-router';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { PREF_SIDEBAR_EXPANDED, PREF_THOUGHT_SIDEBAR_OPEN, usePrefFlag } from '../../../lib/app/storage/prefs';
import { isProfileHomePath, safeNextPath } from '../../../lib/app/rules/shellRules';
import { FullPageSpinner } from '../FullPageSpinner';
import { DailyQuotePrompt } from '../quotes/DailyQuotePrompt';
import { AppSidebar } from './AppSidebar';
import { useMediaQuery, usePomodoroFocusMode } from './shellHooks';
import './appShell.css';

// narrow windows only: its navigation select stays out of the first screen's scripts on wide ones
const NarrowHeader = lazy(() => import('./NarrowHeader').then((m) => ({ default: m.NarrowHeader })));

const FLYOUT_CLOSE_DELAY_MS = 200;

export function AppShell() {
  const { ready, isAuthenticated } = useAuth();
  const { pathname } = useLocation();
  if (!ready) return <FullPageSpinner />;
  if (!isAuthenticated) {
    return <Navigate replace to={`/app/login/?next=${encodeURIComponent(safeNextPath(pathname))}`} />;
  }
  return <SignedInShell pathname={pathname} />;
}

function contentMaxWidth(pathname: string, thoughtSidebarOpen: boolean): string {
  if (isProfileHomePath(pathname)) return 'none';
  if (pathname.startsWith('/app/thoughts') && thoughtSidebarOpen) return '80rem';
  return '56rem';
}

function SignedInShell({ pathname }: { pathname: string }) {
  const wide = useMediaQuery('(min-width: 768px)');
  const focusMode = usePomodoroFocusMode();
  const [expanded, setExpanded] = usePrefFlag(PREF_SIDEBAR_EXPANDED, true);
  const onThoughts = pathname.startsWith('/app/thoughts');
  const [thoughtSidebarOpen] = usePrefFlag(PREF_THOUGHT_SIDEBAR_OPEN, true, { rereadOnFocus: true, live: onThoughts });
  const [flyoutOpen, setFlyoutOpen] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelClose = useCallback(() => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  }, []);
  const openFlyout = useCallback(() => {
    cancelClose();
    setFlyoutOpen(true);
  }, [cancelClose]);
  const scheduleClose = useCallback(() => {
    cancelClose();
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      setFlyoutOpen(false);
    }, FLYOUT_CLOSE_DELAY_MS);
  }, [cancelClose]);
  useEffect(() => cancelClose, [cancelClose]);

  const collapse = () => setExpanded(false);
  const expand = () => {
    cancelClose();
    setFlyoutOpen(false);
    setExpanded(true);
  };
  useEffect(() => {
    if (expanded) setFlyoutOpen(false);
  }, [expanded]);

  const showSidebar = wide && !focusMode;
  const content = (
    <main className={wide ? 'app-content app-content-wide app-scroll-region' : 'app-content app-scroll-region'}>
      <div className="app-content-column" style={{ maxWidth: contentMaxWidth(pathname, thoughtSidebarOpen) }}>
        <Suspense fallback={<Spin className="app-content-loading" />}>
          <Outlet />
        </Suspense>
      </div>
      <DailyQuotePrompt />
    </main>
  );

  if (!wide) {
    return (
      <div className="app-shell app-shell-narrow">
        <Suspense fallback={<div className="app-narrow-header" />}>
          <NarrowHeader pathname={pathname} />
        </Suspense>
        {content}
      </div>
    );
  }

  return (
    <div className="app-shell">
      {showSidebar && (
        <aside
          className={expanded ? 'app-sidebar' : 'app-sidebar app-sidebar-collapsed'}
          style={{ width: expanded ? '14rem' : 0 }}
          inert={!expanded}
        >
          <AppSidebar variant="pinned" pathname={pathname} onToggle={collapse} />
        </aside>
      )}
      {showSidebar && !expanded && (
        <>
          <div
            className="app-sidebar-edge"
            role="button"
            tabIndex={0}
            aria-label="展开侧边栏"
            onMouseEnter={openFlyout}
            onMouseLeave={scheduleClose}
            onFocus={openFlyout}
          />
          <div
            className={flyoutOpen ? 'app-sidebar-flyout app-sidebar-flyout-open' : 'app-sidebar-flyout'}
            inert={!flyoutOpen}
            onMouseEnter={openFlyout}
            onMouseLeave={scheduleClose}
            onBlur={(event) => {
              if (!event.currentTarget.contains(event.relatedTarget as Node | null)) scheduleClose();
            }}
          >
            <AppSidebar variant="flyout" pathname={pathname} onToggle={expand} />
          </div>
        </>
      )}
      {content}
    </div>
  );
}
