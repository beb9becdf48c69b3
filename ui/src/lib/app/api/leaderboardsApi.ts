// This week's pomodoro and to-do leaderboards and the user's weekly report on each. Weeks run Monday to Sunday
// in Beijing time; the service computes every figure and score.
import { appFetch, appFetchJson, readResponseBody } from './appFetch';
import { AppRequestError, parseApiError } from './apiErrors';

export interface LeaderboardEntry {
  rank: number;
  userId: number;
  displayName: string;
  avatarUrl: string | null;
  score: number;
  /** Pomodoro board: completed focus sessions this week. */
  totalCompleted?: number;
  /** To-do board: tasks completed this week. */
  completedInWeek?: number;
}

export interface Leaderboard {
  weekStart: string;
  weekEnd: string;
  entries: LeaderboardEntry[];
  myEntry: LeaderboardEntry | null;
  myRank: number | null;
}

export interface PomodoroWeeklyReport {
  score: number;
  stats?: {
    totalStarted: number;
    totalCompleted: number;
    totalAbandoned: number;
    totalFocusMinutes: number;
    activeDays: number;
  };
  aiNarrative: string | null;
  aiSuggestion: string | null;
}

export interface TodoSubScores {
  execution: number | null;
  overdueControl: number | null;
  continuity: number | null;
  planning: number | null;
  volume: number | null;
}

export interface TodoWeeklyReport {
  score: number;
  stats?: {
    dueCompleted: number;
    dueOverdue: number;
    activeDays: number;
    completedInWeek: number;
    subScores?: TodoSubScores;
  };
  aiNarrative: string | null;
  aiSuggestion: string | null;
}

function boardPath(base: string, weekStart?: string): string {
  return weekStart ? `${base}?${new URLSearchParams({ weekStart }).toString()}` : base;
}

export function fetchPomodoroLeaderboard(weekStart?: string): Promise<Leaderboard> {
  return appFetchJson<Leaderboard>(boardPath('/v1/pomodoro/leaderboard', weekStart));
}

export function fetchTodoLeaderboard(weekStart?: string): Promise<Leaderboard> {
  return appFetchJson<Leaderboard>(boardPath('/v1/todo/leaderboard', weekStart));
}

/** The report, or null when the service has none for that week (404). */
async function fetchWeeklyReport<T>(path: string, fallback: string): Promise<T | null> {
  const response = await appFetch(path);
  if (response.status === 404) return null;
  const body = await readResponseBody(response);
  if (!response.ok) throw new AppRequestError(parseApiError(body, `${fallback} (${response.status})`), response.status);
  return body as T;
}

export function fetchPomodoroWeeklyReport(weekStart: string): Promise<PomodoroWeeklyReport | null> {
  return fetchWeeklyReport(`/v1/pomodoro/weekly-report/${encodeURIComponent(weekStart)}`, '加载番茄钟周报失败');
}

export function fetchTodoWeeklyReport(weekStart: string): Promise<TodoWeeklyReport | null> {
  return fetchWeeklyReport(`/v1/todo/weekly-report/${encodeURIComponent(weekStart)}`, '加载待办周报失败');
}
