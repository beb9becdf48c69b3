// The task editor (date picker, selects, its form) loads on demand; screens place this one.
import { lazyWhenOpen } from '../lazyWhenOpen';
import type { TaskEditorDialogProps } from './TaskEditorDialog';

export const TaskEditorDialog = lazyWhenOpen<TaskEditorDialogProps>(
  () => import('./TaskEditorDialog').then((m) => m.TaskEditorDialog),
  (props) => props.open,
);
