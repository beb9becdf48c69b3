// Path rules of the shell: where to return after sign-in, and which sidebar entry a path lights up.
import type { AppNavKey } from './navCatalog';

const DEFAULT_NEXT_PATH = '/app/tasks/';

/** A return path that stays inside the app: no other origin, no protocol-relative address. */
export function safeNextPath(path: string | null | undefined): string {
  if (path == null) return DEFAULT_NEXT_PATH;
  const trimmed = path.trim();
  if (!trimmed.startsWith('/app') || trimmed.startsWith('//') || trimmed.includes('://')) return DEFAULT_NEXT_PATH;
  return trimmed === '/app' ? '/app/' : trimmed;
}

const ACTIVE_KEY_PREFIXES: ReadonlyArray<readonly [string, AppNavKey | null]> = [
  ['/app/profile', null],
  ['/app/reports', null],
  ['/app/quadrant', 'quadrant'],
  ['/app/calendar', 'calendar'],
  ['/app/assistant', 'assistant'],
  ['/app/thoughts', 'thoughts'],
  ['/app/pomodoro', 'pomodoro'],
  ['/app/leaderboard', 'leaderboard'],
  ['/app/archive', 'archive'],
];

/** The sidebar entry a path belongs to, first prefix wins; `tasks` for anything else. */
export function activeNavKeyForPath(path: string | null | undefined): AppNavKey | null {
  if (path) for (const [prefix, key] of ACTIVE_KEY_PREFIXES) if (path.startsWith(prefix)) return key;
  return 'tasks';
}

export function isProfileHomePath(path: string): boolean {
  return path === '/app/profile' || path === '/app/profile/';
}
