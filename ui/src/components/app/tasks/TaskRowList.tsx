// One list of open tasks on the task screens: the shared task row, windowed by the virtual list once long.
import { useCallback } from 'react';
import { earlyTaskListBytes } from '../../../lib/app/api/earlyTaskList';
import type { Task } from '../../../lib/app/rules/taskRecord';
import { TaskRow, type TaskRowProps } from './TaskRow';
import { preloadWindowedList, VirtualList, WINDOWED_FROM } from './VirtualList';

// A one-line row's height and the space between rows; every drawn row is measured.
const ROW_HEIGHT = 62;
const ROW_GAP = 8;
const taskKey = (task: Task) => task.id;

// About the least a task takes on the wire; a list answer this many times the windowed length is long.
const MIN_TASK_BYTES = 200;

// A start whose task list is on its way and looks long enough to be windowed fetches the windowed list's code
// alongside it, so the screen's first draw is already windowed instead of waiting for that code and drawing
// again. The answer's size tells before its body is read; a wrong guess costs a few kilobytes or the wait.
void earlyTaskListBytes().then((bytes) => {
  if (bytes !== null && bytes >= WINDOWED_FROM * MIN_TASK_BYTES) preloadWindowedList();
});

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
