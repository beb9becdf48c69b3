// Deleting a task from any screen: a question (one occurrence or the whole series for a repeating task), the
// delete itself, and a floating banner when it fails. A screen calls `requestDelete(task)` and places
// `deleteElements` once.
import { Button } from 'antd';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTasks } from '../../../contexts/app/TaskProvider';
import { formatAppUserError } from '../../../lib/app/api/apiErrors';
import type { DeleteTaskScope, Task } from '../../../lib/app/rules/taskRecord';
import { LazyModal as Modal } from '../lazyWhenOpen';
import './tasks.css';

const BANNER_MS = 4000;

/** Which button is running: the plain delete, or one of the two scopes. */
type Running = 'plain' | DeleteTaskScope;

export interface TaskDeleteFlow {
  requestDelete(task: Task): void;
  /** The dialog and the error banner; place once per screen. */
  deleteElements: ReactNode;
}

export function useTaskDeleteFlow(onDeleted?: (taskId: string) => void): TaskDeleteFlow {
  const { removeTask, reloadTasks } = useTasks();
  // the task stays after closing so that the dialog keeps its texts while it fades out
  const [task, setTask] = useState<Task | null>(null);
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState<Running | null>(null);
  const [banner, setBanner] = useState<string | null>(null);
  const bannerTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onDeletedRef = useRef(onDeleted);
  useEffect(() => {
    onDeletedRef.current = onDeleted;
  });

  const clearBanner = useCallback(() => {
    if (bannerTimer.current !== null) clearTimeout(bannerTimer.current);
    bannerTimer.current = null;
    setBanner(null);
  }, []);
  useEffect(() => clearBanner, [clearBanner]);

  const showBanner = (text: string) => {
    clearBanner();
    setBanner(text);
    bannerTimer.current = setTimeout(() => {
      bannerTimer.current = null;
      setBanner(null);
    }, BANNER_MS);
  };

  const requestDelete = useCallback(
    (next: Task) => {
      clearBanner();
      setRunning(null);
      setTask(next);
      setOpen(true);
    },
    [clearBanner],
  );

  const close = () => {
    if (running) return;
    setOpen(false);
  };

  const runDelete = async (which: Running) => {
    if (!task || !open || running) return;
    const scope = which === 'plain' ? undefined : which;
    setRunning(which);
    try {
      await removeTask(task.id, scope);
    } catch (err) {
      setRunning(null);
      const text = formatAppUserError(err, '删除失败，请稍后重试');
      if (text !== null) showBanner(text);
      // the list may be out of step with the service; a failing reload reports itself through the store
      await reloadTasks().catch(() => undefined);
      return;
    }
    // the other occurrences of a series change on the service: fetch them
    if (task.seriesId) await reloadTasks().catch(() => undefined);
    onDeletedRef.current?.(task.id);
    setRunning(null);
    setOpen(false);
  };

  const recurring = task?.seriesId != null;
  const busy = running !== null;
  const footer = recurring
    ? [
        <Button key="cancel" disabled={busy} onClick={close}>
          取消
        </Button>,
        <Button
          key="occurrence"
          loading={running === 'occurrence'}
          disabled={busy && running !== 'occurrence'}
          onClick={() => void runDelete('occurrence')}
        >
          仅取消这一次
        </Button>,
        <Button
          key="series"
          type="primary"
          danger
          loading={running === 'series'}
          disabled={busy && running !== 'series'}
          onClick={() => void runDelete('series')}
        >
          结束整个重复
        </Button>,
      ]
    : [
        <Button key="cancel" disabled={busy} onClick={close}>
          取消
        </Button>,
        <Button
          key="delete"
          type="primary"
          danger
          loading={running === 'plain'}
          onClick={() => void runDelete('plain')}
        >
          删除
        </Button>,
      ];

  const deleteElements = (
    <>
      <Modal
        open={open}
        title={recurring ? '取消重复待办' : '删除任务'}
        centered
        footer={footer}
        closable={!busy}
        mask={{ closable: !busy }}
        keyboard={!busy}
        onCancel={close}
      >
        {task &&
          (recurring ? (
            <>
              <p style={{ margin: '0 0 4px' }}>请选择取消范围：</p>
              <div className="task-delete-title">{task.title}</div>
            </>
          ) : (
            <p style={{ margin: 0 }}>确定删除「{task.title}」？</p>
          ))}
      </Modal>
      {banner && (
        <div className="task-delete-banner" role="alert">
          {banner}
        </div>
      )}
    </>
  );

  return { requestDelete, deleteElements };
}
