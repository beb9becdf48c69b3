// The open tasks on the urgent/important matrix: four panels in their quadrant colours, each its own
// scrolling list, with the shared task row, editor and delete flow. A task changes panel only by editing it.
import { PlusOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { useMemo } from 'react';
import { useTaskEditing } from '../../components/app/tasks/useTaskEditing';
import { TaskRowList } from '../../components/app/tasks/TaskRowList';
import { useTasks } from '../../contexts/app/TaskProvider';
import { QUADRANT_ACCENT, QUADRANT_GRID, QUADRANT_LABELS, type TaskQuadrant } from '../../lib/app/rules/quadrant';
import { bucketOpenTasksByQuadrant } from '../../lib/app/rules/quadrantBuckets';
import type { Task } from '../../lib/app/rules/taskRecord';
import '../../components/app/screenLayout.css';
import './quadrantScreen.css';

interface PanelProps {
  quadrant: TaskQuadrant;
  tasks: readonly Task[];
  onToggle: (task: Task) => Promise<unknown>;
  onEdit: (task: Task) => void;
  onDelete: (task: Task) => void;
  onAdd: (quadrant: TaskQuadrant) => void;
}

function QuadrantPanel({ quadrant, tasks, onToggle, onEdit, onDelete, onAdd }: PanelProps) {
  const accent = QUADRANT_ACCENT[quadrant];
  const label = QUADRANT_LABELS[quadrant];
  return (
    <section
      className="quadrant-panel"
      aria-label={label}
      data-quadrant={quadrant}
      style={{ background: accent.background, borderColor: accent.border }}
    >
      <header className="quadrant-panel-header">
        <h2 className="quadrant-panel-title" style={{ color: accent.text }}>
          {label}
        </h2>
        <button
          type="button"
          className="app-icon-button quadrant-panel-add"
          style={{ color: accent.text }}
          aria-label={`在「${label}」新建任务`}
          title={`在「${label}」新建任务`}
          onClick={() => onAdd(quadrant)}
        >
          <PlusOutlined />
        </button>
      </header>
      <div className="quadrant-panel-list app-scroll-region">
        {tasks.length === 0 ? (
          <div className="quadrant-panel-empty">暂无任务</div>
        ) : (
          <TaskRowList
            className="quadrant-panel-rows"
            tasks={tasks}
            onToggle={onToggle}
            onEdit={onEdit}
            onDelete={onDelete}
            showQuadrantBadge={false}
          />
        )}
      </div>
    </section>
  );
}

export default function QuadrantPage() {
  const { ready, tasks } = useTasks();
  const { openNew, openEdit, onToggle, requestDelete, editingElements } = useTaskEditing();
  const buckets = useMemo(() => bucketOpenTasksByQuadrant(tasks), [tasks]);

  return (
    <div className="screen quadrant-screen">
      {ready ? (
        <>
          <header className="quadrant-header">
            <div>
              <h1 className="screen-title">四象限</h1>
              <div className="quadrant-subtitle">按重要性与紧急程度管理待办</div>
            </div>
            <Button type="primary" size="small" icon={<PlusOutlined />} onClick={() => openNew()}>
              新建任务
            </Button>
          </header>
          <div className="quadrant-matrix">
            {QUADRANT_GRID.flat().map((quadrant) => (
              <QuadrantPanel
                key={quadrant}
                quadrant={quadrant}
                tasks={buckets[quadrant]}
                onToggle={onToggle}
                onEdit={openEdit}
                onDelete={requestDelete}
                onAdd={openNew}
              />
            ))}
          </div>
        </>
      ) : (
        <div className="quadrant-loading">加载中…</div>
      )}
      {editingElements}
    </div>
  );
}
