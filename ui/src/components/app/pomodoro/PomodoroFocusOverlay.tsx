// The full-window countdown shown while a focus session runs.
import { Button } from 'antd';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { formatCountdown } from '../../../lib/app/rules/pomodoroTimerUtils';
import './pomodoro.css';

export interface FocusTask {
  title: string;
  /** The due label, empty when the task has no due instant. */
  dueLabel: string;
}

export function PomodoroFocusOverlay({
  remainingSec,
  task,
  onAbandon,
  onCompleteEarly,
}: {
  remainingSec: number;
  task: FocusTask | null;
  onAbandon(): void;
  onCompleteEarly(): void;
}) {
  // attached to the body so that it covers the shell; only once the page has mounted
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  if (!mounted) return null;

  const countdown = formatCountdown(remainingSec);
  return createPortal(
    <section className="pomodoro-focus" role="region" aria-label="专注中">
      {task && (
        <div className="pomodoro-focus-task">
          <div className="pomodoro-focus-task-label">关联待办</div>
          <div className="pomodoro-focus-task-title">{task.title}</div>
          {task.dueLabel && <div className="pomodoro-focus-task-due">{task.dueLabel}</div>}
        </div>
      )}
      <div className="pomodoro-focus-countdown" role="timer" aria-live="polite" aria-label={`剩余 ${countdown}`}>
        {countdown}
      </div>
      <div className="pomodoro-focus-actions">
        <Button className="pomodoro-focus-abandon" onClick={onAbandon}>
          放弃
        </Button>
        <Button type="primary" onClick={onCompleteEarly}>
          提前完成
        </Button>
      </div>
    </section>,
    document.body,
  );
}
