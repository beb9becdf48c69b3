// The dialog that links an open task to the next focus session.
import { Modal } from 'antd';
import type { Task } from '../../../lib/app/rules/taskRecord';
import './pomodoro.css';

export function PomodoroTaskPicker({
  open,
  tasks,
  onPick,
  onClose,
}: {
  open: boolean;
  /** Open tasks, already in the order to show. */
  tasks: readonly Task[];
  onPick(id: string): void;
  onClose(): void;
}) {
  return (
    <Modal title="选择未完成任务" open={open} onCancel={onClose} footer={null} centered destroyOnHidden>
      {tasks.length === 0 ? (
        <div className="pomodoro-setup-task-empty">暂无未完成任务</div>
      ) : (
        <div className="pomodoro-choice-list">
          {tasks.map((task) => (
            <button
              key={task.id}
              type="button"
              className="pomodoro-choice"
              title={task.title}
              onClick={() => onPick(task.id)}
            >
              <span className="pomodoro-choice-text">{task.title}</span>
            </button>
          ))}
        </div>
      )}
    </Modal>
  );
}
