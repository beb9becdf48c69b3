// The pomodoro screen: set up and start a focus session, then watch its countdown full-window. It exists
// only inside the desktop host; a plain browser is sent to the tasks screen.
import { Button, InputNumber, Tag } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { Navigate } from 'react-router';
import { PomodoroFocusOverlay, type FocusTask } from '../../components/app/pomodoro/PomodoroFocusOverlay';
import { PomodoroTaskPicker } from '../../components/app/pomodoro/PomodoroTaskPicker';
import '../../components/app/pomodoro/pomodoro.css';
import { usePomodoroTimer } from '../../contexts/app/PomodoroTimerProvider';
import { useTasks } from '../../contexts/app/TaskProvider';
import { isHostRuntime } from '../../lib/app/host/hostBridge';
import { formatCountdown } from '../../lib/app/rules/pomodoroTimerUtils';
import { formatDueLabel } from '../../lib/app/rules/taskRules';

const PRESET_MINUTES = [15, 25, 45, 60] as const;
const FOCUS_ATTRIBUTE = 'data-pomodoro-focus';

export default function PomodoroPage() {
  if (!isHostRuntime()) return <Navigate replace to="/app/tasks/" />;
  return <PomodoroScreen />;
}

function PomodoroScreen() {
  const timer = usePomodoroTimer();
  const { tasks } = useTasks();
  const { phase, refreshToday } = timer;
  const [pickerOpen, setPickerOpen] = useState(false);

  // the shell hides its navigation while the document root carries the mark
  useEffect(() => {
    if (phase !== 'running') return undefined;
    const root = document.documentElement;
    root.setAttribute(FOCUS_ATTRIBUTE, '1');
    return () => root.removeAttribute(FOCUS_ATTRIBUTE);
  }, [phase]);

  // today's figures may have moved on another device since the app started
  useEffect(() => {
    void refreshToday();
  }, [refreshToday]);

  const openTasks = useMemo(
    () => tasks.filter((t) => !t.completed).sort((a, b) => a.title.localeCompare(b.title, 'zh')),
    [tasks],
  );
  // a linked task that was completed or deleted since is no longer shown; the session keeps its id
  const linkedTask = tasks.find((t) => t.id === timer.linkedTaskId && !t.completed);

  if (phase === 'running') {
    const focusTask: FocusTask | null = linkedTask
      ? { title: linkedTask.title, dueLabel: formatDueLabel(linkedTask.dueAt, new Date()) }
      : null;
    return (
      <PomodoroFocusOverlay
        remainingSec={timer.remainingSec}
        task={focusTask}
        onAbandon={() => void timer.abandon()}
        onCompleteEarly={() => void timer.completeEarly()}
      />
    );
  }

  return (
    <>
      <PomodoroSetup linkedTitle={linkedTask?.title ?? null} onPickTask={() => setPickerOpen(true)} />
      <PomodoroTaskPicker
        open={pickerOpen}
        tasks={openTasks}
        onPick={(id) => {
          timer.setLinkedTaskId(id);
          setPickerOpen(false);
        }}
        onClose={() => setPickerOpen(false)}
      />
    </>
  );
}

function PomodoroSetup({ linkedTitle, onPickTask }: { linkedTitle: string | null; onPickTask(): void }) {
  const timer = usePomodoroTimer();
  const { phase, plannedMinutes, setPlannedMinutes, todaySummary } = timer;
  const done = phase === 'done';
  const [draft, setDraft] = useState<number>(plannedMinutes);
  useEffect(() => setDraft(plannedMinutes), [plannedMinutes]);

  const choosePreset = (minutes: number) => {
    setPlannedMinutes(minutes);
    setDraft(minutes);
  };

  return (
    <div className="pomodoro-setup">
      <h1>番茄钟</h1>

      <div className="pomodoro-setup-card">
        {done && (
          <div className="pomodoro-setup-done">
            <span className="pomodoro-setup-done-mark">✓</span>本次专注已完成
          </div>
        )}
        <div className="pomodoro-setup-time">{formatCountdown(done ? 0 : plannedMinutes * 60)}</div>
        <div className="pomodoro-setup-hint">{done ? '可开始下一轮' : `计划 ${plannedMinutes} 分钟`}</div>
      </div>

      <div className="pomodoro-setup-label">时长</div>
      <div className="pomodoro-setup-row pomodoro-setup-presets">
        {PRESET_MINUTES.map((minutes) => (
          <Tag.CheckableTag
            key={minutes}
            checked={plannedMinutes === minutes}
            onChange={(checked) => {
              if (checked) choosePreset(minutes);
            }}
          >
            {minutes} 分
          </Tag.CheckableTag>
        ))}
      </div>

      <div className="pomodoro-setup-row pomodoro-setup-custom">
        <span id="pomodoro-custom-minutes">自定义</span>
        <InputNumber
          aria-labelledby="pomodoro-custom-minutes"
          min={1}
          max={120}
          controls={false}
          value={draft}
          style={{ width: 96 }}
          onChange={(value) => setDraft(value ?? plannedMinutes)}
          onBlur={(event) => {
            // the field's own text: the field drops out-of-range values before they reach the draft
            const text = event.currentTarget.value.trim();
            const minutes = text === '' ? draft : Number(text);
            if (Number.isFinite(minutes)) setPlannedMinutes(minutes);
          }}
        />
        <span>分钟</span>
      </div>

      <div className="pomodoro-setup-label">关联任务（可选）</div>
      <div className="pomodoro-setup-task">
        {linkedTitle !== null ? (
          <span className="pomodoro-setup-task-title" title={linkedTitle}>
            {linkedTitle}
          </span>
        ) : (
          <span className="pomodoro-setup-task-title pomodoro-setup-task-empty">选择未完成任务</span>
        )}
        {timer.linkedTaskId !== null && (
          <Button color="primary" variant="link" onClick={() => timer.setLinkedTaskId(null)}>
            清除
          </Button>
        )}
        <Button color="primary" variant="link" onClick={onPickTask}>
          选择
        </Button>
      </div>

      {todaySummary && (
        <div className="pomodoro-setup-today">
          <div className="pomodoro-setup-today-title">今日</div>
          <div>
            开始 {todaySummary.started} 次 · 完成 {todaySummary.completed} 次 · 专注 {todaySummary.focusMinutes} 分钟
          </div>
        </div>
      )}

      {timer.startError && (
        <div className="pomodoro-setup-error" role="alert">
          {timer.startError}
        </div>
      )}

      <Button type="primary" block loading={timer.starting} onClick={() => void timer.start()}>
        {done ? '再来一轮' : '开始'}
      </Button>
    </div>
  );
}
