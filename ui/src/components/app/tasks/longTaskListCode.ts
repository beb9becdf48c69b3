// A start whose task list is on its way and looks long enough to be windowed fetches the windowed list's code
// as soon as the answer's headers are in, so the screen's first draw is already windowed instead of waiting
// for that code and drawing again. Asked for any later (when the screen's own code is evaluated), that code
// arrives after a list of a few thousand tasks, and the screen waits for it. The answer's size tells before
// its body is read; a wrong guess costs a few kilobytes or the wait.
import { earlyTaskListBytes } from '../../../lib/app/api/earlyTaskList';
import { preloadWindowedList, WINDOWED_FROM } from './VirtualList';

// About the least a task takes on the wire; a list answer this many times the windowed length is long.
const MIN_TASK_BYTES = 200;

export function preloadCodeForLongTaskList(): void {
  void earlyTaskListBytes().then((bytes) => {
    if (bytes !== null && bytes >= WINDOWED_FROM * MIN_TASK_BYTES) preloadWindowedList();
  });
}
