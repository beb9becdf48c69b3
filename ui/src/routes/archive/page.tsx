// The completed tasks, page by page from the service, filtered by date and category. Unchecking a task
// reopens it through the task store; deleting uses the shared delete flow.
import { Button, DatePicker, Select } from 'antd';
import dayjs, { type Dayjs } from 'dayjs';
import '../../lib/app/ui/dayjsLocale';
import { useCallback, useEffect, useRef, useState } from 'react';
import { TaskRow } from '../../components/app/tasks/TaskRow';
import { useTaskDeleteFlow } from '../../components/app/tasks/useTaskDeleteFlow';
import { useCategories } from '../../contexts/app/CategoryProvider';
import { useTasks } from '../../contexts/app/TaskProvider';
import type { Task } from '../../lib/app/rules/taskRecord';
import { localYmd } from '../../lib/app/rules/taskRules';
import {
  fetchCompletedTasksPage,
  UNCATEGORIZED_FILTER,
  type CompletedDateField,
  type CompletedDatePreset,
} from '../../lib/app/api/tasksApi';
import { getTzOffsetMinutes } from '../../lib/app/rules/localTime';
import '../../components/app/screenLayout.css';
import './archiveScreen.css';

interface ArchiveFilter {
  dateField: CompletedDateField | null;
  datePreset: CompletedDatePreset;
  customDate: string | null;
  category: string | null;
}

const INITIAL_FILTER: ArchiveFilter = { dateField: null, datePreset: 'all', customDate: null, category: null };
const PAGE_SIZE = 20;
const ALL_CATEGORIES = '';

const DATE_FIELD_OPTIONS: { value: CompletedDateField; label: string }[] = [
  { value: 'completed', label: '完成日' },
  { value: 'due', label: '截止日' },
];

const PRESET_OPTIONS: { value: CompletedDatePreset; label: string }[] = [
  { value: 'all', label: '全部日期' },
  { value: 'today', label: '今天' },
  { value: 'yesterday', label: '昨天' },
  { value: 'this_week', label: '本周' },
  { value: 'this_month', label: '本月' },
  { value: 'custom', label: '自定义' },
];

interface ListState {
  tasks: Task[];
  nextCursor: string | null;
  loadingFirst: boolean;
  loadingMore: boolean;
  error: string | null;
}

export default function ArchivePage() {
  const { reopenTask } = useTasks();
  const { categories } = useCategories();
  const [filter, setFilter] = useState<ArchiveFilter>(INITIAL_FILTER);
  const [list, setList] = useState<ListState>({
    tasks: [],
    nextCursor: null,
    loadingFirst: true,
    loadingMore: false,
    error: null,
  });
  // only the newest load applies its answer, so a slow answer for an old filter cannot replace a newer list
  const loadGeneration = useRef(0);

  const loadPage = useCallback(async (query: ArchiveFilter, cursor: string | null) => {
    const generation = ++loadGeneration.current;
    const appending = cursor !== null;
    setList((s) =>
      appending
        ? { ...s, loadingMore: true, error: null }
        : { tasks: [], nextCursor: null, loadingFirst: true, loadingMore: false, error: null },
    );
    try {
      const page = await fetchCompletedTasksPage({
        limit: PAGE_SIZE,
        cursor,
        dateField: query.dateField ?? 'completed',
        datePreset: query.datePreset,
        date: query.customDate,
        category: query.category,
        tzOffsetMinutes: getTzOffsetMinutes(),
      });
      if (generation !== loadGeneration.current) return;
      setList((s) => ({
        tasks: appending ? [...s.tasks, ...page.items] : page.items,
        nextCursor: page.nextCursor,
        loadingFirst: false,
        loadingMore: false,
        error: null,
      }));
    } catch (err) {
      if (generation !== loadGeneration.current) return;
      const text = err instanceof Error && err.message ? err.message : '加载失败';
      setList((s) => ({ ...s, loadingFirst: false, loadingMore: false, error: text }));
    }
  }, []);

  useEffect(() => {
    const generations = loadGeneration;
    void loadPage(filter, null);
    // leaving the screen drops the answer still on its way
    return () => {
      generations.current++;
    };
  }, [filter, loadPage]);

  const dropRow = useCallback(
    (id: string) => setList((s) => ({ ...s, tasks: s.tasks.filter((t) => t.id !== id) })),
    [],
  );
  const { requestDelete, deleteElements } = useTaskDeleteFlow(dropRow);

  const onToggle = useCallback(
    async (task: Task) => {
      await reopenTask(task.id);
      dropRow(task.id);
    },
    [reopenTask, dropRow],
  );

  const changeFilter = (change: Partial<ArchiveFilter>) => setFilter((f) => ({ ...f, ...change }));
  const onPreset = (preset: CompletedDatePreset) =>
    changeFilter({
      datePreset: preset,
      customDate: preset === 'custom' ? (filter.customDate ?? localYmd(new Date())) : null,
    });

  let body;
  if (list.loadingFirst) {
    body = <div className="archive-status">加载中…</div>;
  } else if (list.error) {
    body = (
      <div className="archive-error" role="alert">
        {list.error}
      </div>
    );
  } else if (list.tasks.length === 0) {
    body = <div className="archive-empty">暂无已完成任务</div>;
  } else {
    body = (
      <div className="archive-list">
        {list.tasks.map((task) => (
          <TaskRow key={task.id} task={task} onToggle={onToggle} onDelete={requestDelete} showQuadrantBadge={false} />
        ))}
      </div>
    );
  }

  return (
    <div className="screen archive-screen">
      <div className="screen-sticky">
        <header>
          <h1 className="screen-title">已完成</h1>
          <div className="archive-subtitle">查看历史完成的任务</div>
        </header>
        <div className="archive-filters">
          <div className="archive-filter">
            <label htmlFor="archive-date-field">完成/截止</label>
            <Select<CompletedDateField>
              id="archive-date-field"
              className="archive-select"
              allowClear
              placeholder="请选择"
              value={filter.dateField ?? undefined}
              options={DATE_FIELD_OPTIONS}
              onChange={(value) => changeFilter({ dateField: value ?? null })}
            />
          </div>
          <div className="archive-filter">
            <label htmlFor="archive-date-preset">日期</label>
            <Select<CompletedDatePreset>
              id="archive-date-preset"
              className="archive-select"
              value={filter.datePreset}
              options={PRESET_OPTIONS}
              onChange={onPreset}
            />
            {filter.datePreset === 'custom' && (
              <DatePicker
                aria-label="自定义日期"
                format="YYYY-MM-DD"
                allowClear
                value={filter.customDate ? dayjs(filter.customDate) : null}
                onChange={(value: Dayjs | null) =>
                  changeFilter({ customDate: value ? value.format('YYYY-MM-DD') : null })
                }
              />
            )}
          </div>
          <div className="archive-filter">
            <label htmlFor="archive-category">标签</label>
            <Select<string>
              id="archive-category"
              className="archive-select"
              value={filter.category ?? ALL_CATEGORIES}
              options={[
                { value: ALL_CATEGORIES, label: '全部标签' },
                { value: UNCATEGORIZED_FILTER, label: '未分类' },
                ...categories.map((c) => ({ value: c.name, label: c.name })),
              ]}
              onChange={(value) => changeFilter({ category: value === ALL_CATEGORIES ? null : value })}
            />
          </div>
        </div>
      </div>
      {body}
      {list.nextCursor !== null && !list.loadingFirst && (
        <div className="archive-more">
          <Button loading={list.loadingMore} onClick={() => void loadPage(filter, list.nextCursor)}>
            加载更多
          </Button>
        </div>
      )}
      {deleteElements}
    </div>
  );
}
