// The focus-timer store, mounted only inside the desktop host. The timing lives in PomodoroTimerEngine; this
// provider binds it to React, resolves linked task titles from the task store, and routes a click on the
// menu-bar countdown to the pomodoro screen wherever the user is.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { useNavigate } from 'react-router';
import { isHostRuntime, listenNavigatePomodoro } from '../../lib/app/host/hostBridge';
import { PomodoroTimerEngine, type PomodoroTimerState } from '../../lib/app/pomodoro/pomodoroTimerEngine';
import { useTasks } from './TaskProvider';

export const POMODORO_ROUTE = '/app/pomodoro/';
const UNLINKED_TITLE = '专注中';

export interface PomodoroTimerContextValue extends PomodoroTimerState {
  setPlannedMinutes(minutes: number): void;
  setLinkedTaskId(id: string | null): void;
  start(): Promise<void>;
  abandon(): Promise<void>;
  completeEarly(): Promise<void>;
  refreshToday(): Promise<void>;
  /** The linked task's title from the task store; "专注中" when none is linked or it is not loaded. */
  resolveTaskTitle(taskId: string | null): string;
  clearStartError(): void;
}

const PomodoroTimerContext = createContext<PomodoroTimerContextValue | null>(null);

export function PomodoroTimerProvider({ children }: { children: ReactNode }) {
  const [engine] = useState(() => new PomodoroTimerEngine());
  const state = useSyncExternalStore(engine.subscribe, engine.getState);
  const { tasks } = useTasks();

  useEffect(() => {
    engine.attach();
    return () => engine.detach();
  }, [engine]);

  // the tray click brings the window forward; the page then shows the countdown whatever screen was open
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  }, [navigate]);
  useEffect(() => listenNavigatePomodoro(() => navigateRef.current(POMODORO_ROUTE)), []);

  const resolveTaskTitle = useCallback(
    (taskId: string | null) =>
      (taskId === null ? undefined : tasks.find((t) => t.id === taskId)?.title) ?? UNLINKED_TITLE,
    [tasks],
  );

  const value = useMemo<PomodoroTimerContextValue>(
    () => ({
      ...state,
      setPlannedMinutes: engine.setPlannedMinutes,
      setLinkedTaskId: engine.setLinkedTaskId,
      start: engine.start,
      abandon: engine.abandon,
      completeEarly: engine.completeEarly,
      refreshToday: engine.refreshToday,
      clearStartError: engine.clearStartError,
      resolveTaskTitle,
    }),
    [state, engine, resolveTaskTitle],
  );
  return <PomodoroTimerContext.Provider value={value}>{children}</PomodoroTimerContext.Provider>;
}

export function usePomodoroTimer(): PomodoroTimerContextValue {
  const value = useContext(PomodoroTimerContext);
  if (!value) throw new Error('usePomodoroTimer must be used within PomodoroTimerProvider');
  return value;
}

/** Mounts the timer store only inside the desktop host; decided once, since the bridge is there from the start. */
export function HostPomodoroTimerProvider({ children }: { children: ReactNode }) {
  const [inHost] = useState(isHostRuntime);
  return inHost ? <PomodoroTimerProvider>{children}</PomodoroTimerProvider> : children;
}
