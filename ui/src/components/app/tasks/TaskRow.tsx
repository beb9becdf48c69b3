// One task as a card: the completion checkbox, the title with its metadata line and note, and a delete
// button that fades in while the pointer rests on the card. Shared by every screen that lists tasks.
import { DeleteOutlined } from '@ant-design/icons';
import { memo, useState, type KeyboardEvent } from 'react';
import { useCategories } from '../../../contexts/app/CategoryProvider';
import { QUADRANT_LABELS } from '../../../lib/app/rules/quadrant';
import type { Task } from '../../../lib/app/rules/taskRecord';
import { formatDueLabel, isTaskOverdue } from '../../../lib/app/rules/taskRules';
import './tasks.css';

export interface TaskRowProps {
  task: Task;
  /** Completes or reopens the task; a failure leaves the row as it was and is not shown. */
  onToggle: (task: Task) => Promise<unknown> | void;
  /** Opens the editor; without it the row is not clickable and shows no note. */
  onEdit?: (task: Task) => void;
  onDelete: (task: Task) => void;
  showQuadrantBadge: boolean;
}

export const TaskRow = memo(function TaskRow({ task, onToggle, onEdit, onDelete, showQuadrantBadge }: TaskRowProps) {
  const { categoryColor } = useCategories();
  const [toggling, setToggling] = useState(false);
  // measured when the row is drawn, not when the list was grouped
  const overdue = isTaskOverdue(task, new Date());
  const dueLabel = formatDueLabel(task.dueAt, new Date());
  const category = task.category?.trim() ?? '';

  const toggle = async () => {
    if (toggling) return;
    setToggling(true);
    try {
      await onToggle(task);
    } catch {
      // the store changes only on success, so the checkbox already shows the truth
    } finally {
      setToggling(false);
    }
  };

  const onBodyKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onEdit?.(task);
    }
  };

  const titleClass = ['task-row-title', task.completed ? 'task-row-title-done' : '', overdue ? 'task-row-overdue' : '']
    .filter(Boolean)
    .join(' ');

  return (
    <div className="task-row" data-task-id={task.id}>
      <input
        type="checkbox"
        className="task-row-check"
        checked={task.completed}
        aria-label={task.completed ? '标记未完成' : '标记完成'}
        aria-busy={toggling || undefined}
        onChange={() => void toggle()}
      />
      <div
        className={onEdit ? 'task-row-body task-row-body-editable' : 'task-row-body'}
        role={onEdit ? 'button' : undefined}
        tabIndex={onEdit ? 0 : undefined}
        onClick={onEdit ? () => onEdit(task) : undefined}
        onKeyDown={onEdit ? onBodyKeyDown : undefined}
      >
        <div className={titleClass}>{task.title}</div>
        <div className="task-row-meta">
          {dueLabel && <span className={overdue ? 'task-row-due task-row-overdue' : 'task-row-due'}>{dueLabel}</span>}
          {category && (
            <span className="task-row-category">
              <span className="task-row-dot" style={{ background: categoryColor(category) }} />
              {category}
            </span>
          )}
          {task.seriesId && <span>↻ 重复</span>}
          {showQuadrantBadge && <span className="task-row-quadrant">{QUADRANT_LABELS[task.quadrant]}</span>}
        </div>
        {onEdit && task.note && <div className="task-row-note">{task.note}</div>}
      </div>
      <button
        type="button"
        className="app-icon-button task-row-delete"
        aria-label="删除"
        title="删除"
        onClick={() => onDelete(task)}
      >
        <DeleteOutlined />
      </button>
    </div>
  );
});
