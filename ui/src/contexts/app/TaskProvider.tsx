// The task store: the signed-in user's task list for every screen. Nothing changes before the service has
// answered; every answer is merged into the list as it is when the answer arrives.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { formatAppUserError, isAppSessionExpired } from '../../lib/app/api/apiErrors';
import { DEFAULT_QUADRANT } from '../../lib/app/rules/quadrant';
import { taskFromDto, type DeleteTaskScope, type Task, type TaskInput } from '../../lib/app/rules/taskRecord';
import { mergeCompletion, removeTaskById, replaceTask, upsertTaskAtFront } from '../../lib/app/rules/taskListMerge';
import {
  completeTaskApi,
  createTaskApi,
  deleteTaskApi,
  fetchTasks,
  patchTaskApi,
  type TaskFields,
} from '../../lib/app/api/tasksApi';
import { takeEarlyTaskList } from '../../lib/app/api/earlyTaskList';
import { useSignedInLoad } from './useSignedInLoad';

const LOAD_FALLBACK = '加载任务失败';
const PATCH_FIELDS = ['title', 'dueAt', 'note', 'category', 'completed', 'quadrant'] as const;

export interface TaskContextValue {
  /** False during each load (after every sign-in change); true once the list below is the service's. */
  ready: boolean;
  /** Open tasks and the last day's completed ones in the service's order, newly created ones in front. Views
   * filter by `completed`; older completed tasks are only on the archive's pages. */
  tasks: Task[];
  /** The text of the last failed load or reload; null otherwise, and never for an ended session. */
  loadError: string | null;
  /** Loads the list again; raises its error (after setting `loadError`) unless the session ended. */
  reloadTasks(): Promise<void>;
  /** Creates a task (quadrant defaulting to the fourth) and puts it in front. */
  addTask(input: TaskInput): Promise<Task>;
  /** Sends only the fields the patch defines; the answer replaces the task. */
  updateTask(id: string, patch: TaskFields): Promise<Task>;
  /** Deletes the task (one occurrence or its whole series with a scope); it leaves the list on success. */
  removeTask(id: string, scope?: DeleteTaskScope): Promise<void>;
  /** Completes an open task (merging a series' next occurrence) or reopens a completed one; raises for a task
   * that is not in the list. */
  toggleComplete(id: string): Promise<void>;
  /** Reopens a completed task by id, listed or not (the list holds only the last day's completions); the
   * answer replaces it or goes to the front. */
  reopenTask(id: string): Promise<void>;
}

const TaskContext = createContext<TaskContextValue | null>(null);

function loadErrorText(err: unknown): string {
  return formatAppUserError(err, LOAD_FALLBACK) ?? LOAD_FALLBACK;
}

export function TaskProvider({ children }: { children: ReactNode }) {
  const [loadError, setLoadError] = useState<string | null>(null);
  const [tasks, setTasksState] = useState<Task[]>([]);
  // operations look tasks up in, and merge answers into, the list as it is now rather than a render's copy
  const tasksRef = useRef(tasks);
  const updateTasks = useCallback((change: (list: Task[]) => Task[]) => {
    tasksRef.current = change(tasksRef.current);
    setTasksState(tasksRef.current);
  }, []);
  const { ready, signedIn, whileSameSession } = useSignedInLoad({
    load: takeEarlyTaskList,
    onStart: () => setLoadError(null),
    onLoaded: (list) => updateTasks(() => list.map(taskFromDto)),
    onFailed: (err) => {
      updateTasks(() => []);
      if (!isAppSessionExpired(err)) setLoadError(loadErrorText(err));
    },
    onSignedOut: () => updateTasks(() => []),
  });

  const reloadTasks = useCallback(async () => {
    if (!signedIn()) return;
    const apply = whileSameSession();
    setLoadError(null);
    try {
      const list = await fetchTasks();
      apply(() => updateTasks(() => list.map(taskFromDto)));
    } catch (err) {
      if (isAppSessionExpired(err)) return;
      apply(() => setLoadError(loadErrorText(err)));
      throw err;
    }
  }, [signedIn, updateTasks, whileSameSession]);

  const addTask = useCallback(
    async (input: TaskInput) => {
      const apply = whileSameSession();
      const created = taskFromDto(await createTaskApi({ ...input, quadrant: input.quadrant ?? DEFAULT_QUADRANT }));
      apply(() => updateTasks((list) => upsertTaskAtFront(list, created)));
      return created;
    },
    [updateTasks, whileSameSession],
  );

  const updateTask = useCallback(
    async (id: string, patch: TaskFields) => {
      const apply = whileSameSession();
      const fields: TaskFields = {};
      for (const key of PATCH_FIELDS) if (patch[key] !== undefined) Object.assign(fields, { [key]: patch[key] });
      const updated = taskFromDto(await patchTaskApi(id, fields));
      apply(() => updateTasks((list) => replaceTask(list, updated)));
      return updated;
    },
    [updateTasks, whileSameSession],
  );

  const removeTask = useCallback(
    async (id: string, scope?: DeleteTaskScope) => {
      const apply = whileSameSession();
      await deleteTaskApi(id, scope);
      apply(() => updateTasks((list) => removeTaskById(list, id)));
    },
    [updateTasks, whileSameSession],
  );

  const toggleComplete = useCallback(
    async (id: string) => {
      const task = tasksRef.current.find((t) => t.id === id);
      // without the task its state is unknown here, and quietly doing nothing would pass for success
      if (!task) throw new Error('任务不在列表中，请刷新后重试');
      const apply = whileSameSession();
      if (task.completed) {
        const reopened = taskFromDto(await patchTaskApi(id, { completed: false }));
        apply(() => updateTasks((list) => replaceTask(list, reopened)));
        return;
      }
      const answer = await completeTaskApi(id);
      const completed = taskFromDto(answer.task);
      const next = answer.nextTask ? taskFromDto(answer.nextTask) : null;
      apply(() => updateTasks((list) => mergeCompletion(list, completed, next)));
    },
    [updateTasks, whileSameSession],
  );

  const reopenTask = useCallback(
    async (id: string) => {
      const apply = whileSameSession();
      const reopened = taskFromDto(await patchTaskApi(id, { completed: false }));
      apply(() => updateTasks((list) => upsertTaskAtFront(list, reopened)));
    },
    [updateTasks, whileSameSession],
  );

  const value = useMemo<TaskContextValue>(
    () => ({ ready, tasks, loadError, reloadTasks, addTask, updateTask, removeTask, toggleComplete, reopenTask }),
    [ready, tasks, loadError, reloadTasks, addTask, updateTask, removeTask, toggleComplete, reopenTask],
  );
  return <TaskContext.Provider value={value}>{children}</TaskContext.Provider>;
}

/** The task store; the list is the same array until it changes, so it can key memoised views. */
export function useTasks(): TaskContextValue {
  const value = useContext(TaskContext);
  if (!value) throw new Error('useTasks must be used within TaskProvider');
  return value;
}
