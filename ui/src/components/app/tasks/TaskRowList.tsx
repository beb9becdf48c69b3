// One list of open tasks on the task screens: the shared task row, windowed by the virtual list once long.
import { useCallback } from 'react';
import type { Task } from '../../../lib/app/rules/taskRecord';
import { TaskRow, type TaskRowProps } from './TaskRow';
import { VirtualList } from './VirtualList';

// The most common row's height in the desktop web view (a title and the line with its due date or category)
// and the space between rows; every drawn row is measured, and one that matches the guess moves no other row.
const ROW_HEIGHT = 68;
const ROW_GAP = 8;
const taskKey = (task: Task) => task.id;

export interface TaskRowListProps extends Pick<TaskRowProps, 'onToggle' | 'onEdit' | 'onDelete' | 'showQuadrantBadge'> {
  tasks: readonly Task[];
  className: string;
}

export function TaskRowList({ tasks, className, onToggle, onEdit, onDelete, showQuadrantBadge }: TaskRowListProps) {
  const renderRow = useCallback(
    (task: Task) => (
      <TaskRow
        task={task}
        onToggle={onToggle}
        onEdit={onEdit}
        onDelete={onDelete}
        showQuadrantBadge={showQuadrantBadge}
      />
    ),
    [onToggle, onEdit, onDelete, showQuadrantBadge],
  );
  return (
    <VirtualList
      className={className}
      items={tasks}
      itemKey={taskKey}
      renderItem={renderRow}
      estimateSize={ROW_HEIGHT}
      gap={ROW_GAP}
    />
  );
}
