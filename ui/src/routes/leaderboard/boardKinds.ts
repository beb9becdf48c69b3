// What differs between the two boards: their calls, their count column and their texts.
import {
  fetchPomodoroLeaderboard,
  fetchPomodoroWeeklyReport,
  fetchTodoLeaderboard,
  fetchTodoWeeklyReport,
  type Leaderboard,
  type LeaderboardEntry,
  type PomodoroWeeklyReport,
  type TodoWeeklyReport,
} from '../../lib/app/api/leaderboardsApi';

export type BoardKind = 'pomodoro' | 'todo';

export const BOARD_KINDS: readonly BoardKind[] = ['pomodoro', 'todo'];

export type WeeklyReport = PomodoroWeeklyReport | TodoWeeklyReport;

export interface BoardState {
  loading: boolean;
  error: string | null;
  leaderboard: Leaderboard | null;
  report: WeeklyReport | null;
}

export const BOARD_LABELS: Record<BoardKind, string> = { pomodoro: '番茄钟', todo: '待办' };

export const NO_RECORD_TEXTS: Record<BoardKind, string> = {
  pomodoro: '本周暂无你的番茄钟记录，完成一次专注即可参与排名。',
  todo: '本周暂无你的待办记录，完成一项任务即可参与排名。',
};

export const BOARD_CALLS: Record<
  BoardKind,
  { leaderboard: () => Promise<Leaderboard>; report: (weekStart: string) => Promise<WeeklyReport | null> }
> = {
  pomodoro: { leaderboard: () => fetchPomodoroLeaderboard(), report: fetchPomodoroWeeklyReport },
  todo: { leaderboard: () => fetchTodoLeaderboard(), report: fetchTodoWeeklyReport },
};

export function entryCountText(kind: BoardKind, entry: LeaderboardEntry): string {
  return kind === 'pomodoro' ? `完成 ${entry.totalCompleted ?? 0} 次` : `完成 ${entry.completedInWeek ?? 0} 项`;
}

/** The user's rank: `myRank`, else the rank of `myEntry`. */
export function myRankOf(leaderboard: Leaderboard): number | null {
  return leaderboard.myRank ?? leaderboard.myEntry?.rank ?? null;
}

/** "2026-05-04" → "2026年5月4日". */
export function chineseDate(ymd: string): string {
  const [year, month, day] = ymd.split('-').map(Number);
  return `${year}年${month}月${day}日`;
}
