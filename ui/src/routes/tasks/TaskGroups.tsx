// The open tasks of the tasks screen in due-date sections. Grouped when the list or the category filter
// changes, not as time passes.
import { useMemo } from 'react';
import type { TaskRowProps } from '../../components/app/tasks/TaskRow';
import { TaskRowList } from '../../components/app/tasks/TaskRowList';
import type { Task } from '../../lib/app/rules/taskRecord';
import { groupOpenTasksByDue, type DueGroups } from '../../lib/app/rules/taskRules';

interface TaskGroupsProps extends Pick<TaskRowProps, 'onToggle' | 'onDelete' | 'showQuadrantBadge'> {
  tasks: readonly Task[];
  /** The selected category name; null for all. */
  category: string | null;
  onEdit: (task: Task) => void;
}

const SECTIONS: readonly { key: keyof DueGroups<Task>; caption: string }[] = [
  { key: 'overdue', caption: '已逾期' },
  { key: 'today', caption: '今天' },
  { key: 'tomorrow', caption: '明天' },
  { key: 'upcoming', caption: '以后' },
  { key: 'nodate', caption: '无截止日期' },
];

export function TaskGroups({ tasks, category, showQuadrantBadge, onToggle, onEdit, onDelete }: TaskGroupsProps) {
  const groups = useMemo(() => {
    const shown = category === null ? tasks : tasks.filter((t) => t.category === category);
    return groupOpenTasksByDue(shown, new Date());
  }, [tasks, category]);

  return (
    <div className="tasks-groups">
      {SECTIONS.map(({ key, caption }) => {
        const list = groups[key];
        if (list.length === 0 && key !== 'today') return null;
        return (
          <section key={key} className="tasks-section" aria-label={caption}>
            <h2 className="tasks-caption">{caption}</h2>
            {list.length === 0 ? (
              <div className="tasks-today-empty">
                {category === null ? '今天暂无待办，给自己留点空闲也不错' : `「${category}」今天没有待办`}
              </div>
            ) : (
              <TaskRowList
                className="tasks-list"
                tasks={list}
                onToggle={onToggle}
                onEdit={onEdit}
                onDelete={onDelete}
                showQuadrantBadge={showQuadrantBadge}
              />
            )}
          </section>
        );
      })}
    </div>
  );
}
