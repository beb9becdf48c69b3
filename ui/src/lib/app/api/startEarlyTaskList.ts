// Imported first by the entry, so the call goes out before the rest of the code is evaluated.
import { startEarlyTaskList } from './earlyTaskList';

startEarlyTaskList();
