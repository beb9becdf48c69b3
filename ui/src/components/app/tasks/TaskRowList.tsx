// One list of open tasks on the task screens: the shared task row, windowed by the virtual list once long.
import { useCallback } from 'react';
import type { Task } from '../../../lib/app/rules/taskRecord';
import { TaskRow, type TaskRowProps } from './TaskRow';
import { VirtualList } from './VirtualList';

// A one-line row's height and the space between rows; every drawn row is measured.
const ROW_HEIGHT = 62;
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
