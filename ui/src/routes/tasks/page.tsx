// The home screen: open tasks in due-date groups, filtered by a category chip, with the editor and the
// delete flow.
import { CalendarOutlined, PlusOutlined, TrophyOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { useState } from 'react';
import { Link } from 'react-router';
import { useTasks } from '../../contexts/app/TaskProvider';
import { CategoryChipBar } from '../../components/app/tasks/CategoryChipBar';
import { useTodayQuoteButton } from '../../components/app/quotes/useTodayQuoteButton';
import { useTaskEditing } from '../../components/app/tasks/useTaskEditing';
import { PREF_SHOW_QUADRANT_BADGE, usePrefFlag } from '../../lib/app/storage/prefs';
import { TaskGroups } from './TaskGroups';
import '../../components/app/screenLayout.css';
import './tasksScreen.css';

export default function TasksPage() {
  const { ready, tasks, loadError, reloadTasks } = useTasks();
  const [selectedCategory, setSelectedCategory] = useState<string | null>(null);
  const [showQuadrantBadge] = usePrefFlag(PREF_SHOW_QUADRANT_BADGE, false, { rereadOnFocus: true });
  const { openNew, openEdit, onToggle, requestDelete, editingElements } = useTaskEditing();
  const quote = useTodayQuoteButton('screen-icon-link');

  let body;
  if (!ready) {
    body = <div className="tasks-loading">加载任务中…</div>;
  } else if (loadError) {
    body = (
      <div className="tasks-error" role="alert">
        <span>{loadError}</span>
        <Button size="small" onClick={() => void reloadTasks().catch(() => undefined)}>
          重试
        </Button>
      </div>
    );
  } else if (tasks.length === 0) {
    body = (
      <div className="tasks-empty">
        <div>暂无待办任务</div>
        <Button type="link" icon={<PlusOutlined />} onClick={() => openNew()}>
          创建第一个任务
        </Button>
      </div>
    );
  } else {
    body = (
      <TaskGroups
        tasks={tasks}
        category={selectedCategory}
        showQuadrantBadge={showQuadrantBadge}
        onToggle={onToggle}
        onEdit={openEdit}
        onDelete={requestDelete}
      />
    );
  }

  return (
    <div className="screen">
      <div className="screen-sticky">
        <header className="tasks-header">
          <h1 className="screen-title">任务</h1>
          <div className="tasks-header-actions">
            {quote.button}
            <Link className="screen-icon-link" to="/app/leaderboard/" aria-label="周榜" title="周榜">
              <TrophyOutlined />
            </Link>
            <Link className="screen-icon-link" to="/app/calendar/" aria-label="日历" title="日历">
              <CalendarOutlined />
            </Link>
            <Button type="primary" icon={<PlusOutlined />} onClick={() => openNew()}>
              新建任务
            </Button>
          </div>
        </header>
        {quote.error && (
          <p className="tasks-quote-error" role="alert">
            {quote.error}
          </p>
        )}
        <CategoryChipBar selected={selectedCategory} onSelect={setSelectedCategory} />
      </div>
      {body}
      {editingElements}
      {quote.dialog}
    </div>
  );
}
