// One month of days with their lunar names and holiday marks, a dot on days with open tasks due, and the
// selected day's open tasks below, with the shared task row, editor and delete flow. New tasks are due on the
// selected day at 09:00.
import { LeftOutlined, PlusOutlined, RightOutlined, UnorderedListOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { useCallback, useMemo, useState } from 'react';
import { Link } from 'react-router';
import { useTaskEditing } from '../../components/app/tasks/useTaskEditing';
import { TaskRowList } from '../../components/app/tasks/TaskRowList';
import { useTasks } from '../../contexts/app/TaskProvider';
import { addMonths, formatDayHeading, formatMonthTitle, monthStart } from '../../lib/app/rules/monthGrid';
import { localMidnight, openTaskDueDays, openTasksDueOn } from '../../lib/app/rules/taskRules';
import { MonthGrid } from './MonthGrid';
import '../../components/app/screenLayout.css';
import './calendarScreen.css';

const NEW_TASK_HOUR = 9;

export default function CalendarPage() {
  const { ready, tasks } = useTasks();
  const [shownMonth, setShownMonth] = useState(() => monthStart(new Date()));
  const [selected, setSelected] = useState(() => localMidnight(new Date()));

  const dueDays = useMemo(() => openTaskDueDays(tasks), [tasks]);
  const dayTasks = useMemo(() => openTasksDueOn(tasks, selected), [tasks, selected]);
  const defaultDue = useMemo(
    () => new Date(selected.getFullYear(), selected.getMonth(), selected.getDate(), NEW_TASK_HOUR),
    [selected],
  );
  const { openNew, openEdit, onToggle, requestDelete, editingElements } = useTaskEditing({ defaultDue });

  const selectDay = useCallback((day: Date) => {
    setSelected(localMidnight(day));
    setShownMonth(monthStart(day));
  }, []);

  return (
    <div className="screen calendar-screen">
      {ready ? (
        <>
          <header className="calendar-header">
            <h1 className="screen-title">日历</h1>
            <div className="calendar-header-actions">
              <Link className="screen-icon-link" to="/app/tasks/" aria-label="任务" title="任务">
                <UnorderedListOutlined />
              </Link>
              <Button type="primary" size="small" icon={<PlusOutlined />} onClick={() => openNew()}>
                新建任务
              </Button>
            </div>
          </header>
          <div className="calendar-card">
            <div className="calendar-month-bar">
              <Button
                type="text"
                icon={<LeftOutlined />}
                aria-label="上个月"
                title="上个月"
                onClick={() => setShownMonth((m) => addMonths(m, -1))}
              />
              <div className="calendar-month-title" aria-live="polite">
                {formatMonthTitle(shownMonth)}
              </div>
              <Button
                type="text"
                icon={<RightOutlined />}
                aria-label="下个月"
                title="下个月"
                onClick={() => setShownMonth((m) => addMonths(m, 1))}
              />
            </div>
            <MonthGrid
              month={shownMonth}
              selected={selected}
              today={new Date()}
              dueDays={dueDays}
              onSelect={selectDay}
            />
          </div>
          <section className="calendar-day-list" aria-labelledby="calendar-day-heading">
            <h2 id="calendar-day-heading" className="calendar-day-heading">
              {formatDayHeading(selected)}
            </h2>
            {dayTasks.length === 0 ? (
              <div className="calendar-day-empty">当天暂无待办</div>
            ) : (
              <TaskRowList
                className="calendar-day-rows"
                tasks={dayTasks}
                onToggle={onToggle}
                onEdit={openEdit}
                onDelete={requestDelete}
                showQuadrantBadge={false}
              />
            )}
          </section>
        </>
      ) : (
        <div className="calendar-loading">加载中…</div>
      )}
      {editingElements}
    </div>
  );
}
