// Editing tasks from a screen that lists them: the editor dialog for a new or an existing task, the completion
// toggle and the delete flow. A screen calls `openNew`, `openEdit`, `onToggle` and `requestDelete` from its rows
// and buttons, and places `editingElements` once.
import { useCallback, useState, type ReactNode } from 'react';
import { useCategories } from '../../../contexts/app/CategoryProvider';
import { useTasks } from '../../../contexts/app/TaskProvider';
import { DEFAULT_QUADRANT, type TaskQuadrant } from '../../../lib/app/rules/quadrant';
import type { Task, TaskInput } from '../../../lib/app/rules/taskRecord';
import { TaskEditorDialog } from './LazyTaskEditorDialog';
import { useTaskDeleteFlow } from './useTaskDeleteFlow';

export interface TaskEditingOptions {
  /** Proposed due time of a new task; the editor's own default when not given. */
  defaultDue?: Date | null;
}

export interface TaskEditing {
  /** Opens the editor on a new task, starting in `quadrant` (the default quadrant when not given). */
  openNew(quadrant?: TaskQuadrant): void;
  openEdit(task: Task): void;
  onToggle(task: Task): Promise<void>;
  requestDelete(task: Task): void;
  /** The editor dialog, the delete dialog and its error banner; place once per screen. */
  editingElements: ReactNode;
}

interface EditorState {
  open: boolean;
  task: Task | null;
  quadrant: TaskQuadrant;
}

export function useTaskEditing({ defaultDue }: TaskEditingOptions = {}): TaskEditing {
  const { addTask, updateTask, toggleComplete } = useTasks();
  const { categories, categoryColor } = useCategories();
  const [editor, setEditor] = useState<EditorState>({ open: false, task: null, quadrant: DEFAULT_QUADRANT });
  const { requestDelete, deleteElements } = useTaskDeleteFlow();

  const openNew = useCallback(
    (quadrant: TaskQuadrant = DEFAULT_QUADRANT) => setEditor({ open: true, task: null, quadrant }),
    [],
  );
  const openEdit = useCallback((task: Task) => setEditor({ open: true, task, quadrant: task.quadrant }), []);
  // the task stays after closing so that the dialog keeps its fields while it fades out
  const closeEditor = useCallback(() => setEditor((e) => ({ ...e, open: false })), []);
  const onToggle = useCallback((task: Task) => toggleComplete(task.id), [toggleComplete]);
  const onSave = useCallback(
    (input: TaskInput, taskId: string | null) => (taskId ? updateTask(taskId, input) : addTask(input)),
    [addTask, updateTask],
  );

  const editingElements = (
    <>
      <TaskEditorDialog
        open={editor.open}
        task={editor.task}
        categories={categories}
        categoryColor={categoryColor}
        defaultDue={defaultDue}
        defaultQuadrant={editor.quadrant}
        onClose={closeEditor}
        onSave={onSave}
      />
      {deleteElements}
    </>
  );

  return { openNew, openEdit, onToggle, requestDelete, editingElements };
}
