// The root of every route: theme, toasts, the confirm host, the host scroll lock, then the stores in their
// fixed order, outermost first. A store may use only the stores outside it.
import { ConfigProvider, message, theme, type ThemeConfig } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { useEffect, type ReactNode } from 'react';
import { bindAppMessage } from '../../lib/app/ui/appMessage';
import { appPalette, type AppPaletteName, paletteCssVariable } from '../../lib/app/ui/appPalette';
import { isHostRuntime } from '../../lib/app/host/hostBridge';
import { AuthProvider } from '../../contexts/app/AuthProvider';
import { NavPreferencesProvider } from '../../contexts/app/NavPreferencesProvider';
import { TaskProvider } from '../../contexts/app/TaskProvider';
import { HostPomodoroTimerProvider } from '../../contexts/app/PomodoroTimerProvider';
import { CategoryProvider } from '../../contexts/app/CategoryProvider';
import { MottoProvider } from '../../contexts/app/MottoProvider';
import { ThoughtProvider } from '../../contexts/app/ThoughtProvider';
import { AssistantChatProvider } from '../../contexts/app/AssistantChatProvider';
import { ConfirmDialogHost } from './ConfirmDialogHost';
import './appGlobal.css';

const THEME: ThemeConfig = {
  token: {
    colorPrimary: appPalette.brand.toLowerCase(),
    colorError: appPalette.danger.toLowerCase(),
    // the kit's own link blue and placeholder grey are too faint to read: links take its darker blue, and
    // placeholders the palette's secondary text
    colorLink: '#0958d9',
    colorTextPlaceholder: appPalette.textSecondary,
    borderRadius: 8,
    controlHeight: 40,
    controlHeightLG: 40,
  },
};

for (const name of Object.keys(appPalette) as AppPaletteName[]) {
  document.documentElement.style.setProperty(paletteCssVariable(name), appPalette[name]);
}

/** Binds the tree's own toast service for the life of the tree. */
function AppMessageBinding() {
  const [api, holder] = message.useMessage();
  useEffect(() => {
    bindAppMessage(api);
    return () => bindAppMessage(null);
  }, [api]);
  return holder;
}

/** The kit's text defaults for everything inside, as its App wrapper sets them; that wrapper also brings the
 * modal and form code into the first screen's scripts, for hooks the app does not use. */
function KitTextRoot({ children }: { children: ReactNode }) {
  const { token } = theme.useToken();
  const { colorText: color, fontSize, lineHeight, fontFamily } = token;
  return <div style={{ color, fontSize, lineHeight, fontFamily }}>{children}</div>;
}

/** Inside the host the page never scrolls as a whole; each screen scrolls its own regions. */
function HostScrollLock() {
  useEffect(() => {
    if (!isHostRuntime()) return undefined;
    const root = document.documentElement;
    root.classList.add('app-host-shell');
    return () => root.classList.remove('app-host-shell');
  }, []);
  return null;
}

export function AppProviders({ children }: { children: ReactNode }) {
  // Order of the stores, outermost first: Auth, NavPreferences, Task, PomodoroTimer (host only), Category,
  // Motto, Thought, AssistantChat.
  return (
    <ConfigProvider locale={zhCN} theme={THEME} button={{ autoInsertSpace: false }}>
      <KitTextRoot>
        <AppMessageBinding />
        <ConfirmDialogHost />
        <HostScrollLock />
        <AuthProvider>
          <NavPreferencesProvider>
            <TaskProvider>
              <HostPomodoroTimerProvider>
                <CategoryProvider>
                  <MottoProvider>
                    <ThoughtProvider>
                      <AssistantChatProvider>{children}</AssistantChatProvider>
                    </ThoughtProvider>
                  </MottoProvider>
                </CategoryProvider>
              </HostPomodoroTimerProvider>
            </TaskProvider>
          </NavPreferencesProvider>
        </AuthProvider>
      </KitTextRoot>
    </ConfigProvider>
  );
}
