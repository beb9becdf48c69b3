// The fixed catalogue of sidebar entries and the rules that reconcile a user's saved choice with it.

export const ALL_NAV_KEYS = [
  'tasks',
  'quadrant',
  'calendar',
  'assistant',
  'thoughts',
  'pomodoro',
  'leaderboard',
  'archive',
] as const;

export type AppNavKey = (typeof ALL_NAV_KEYS)[number];

export interface NavItemMeta {
  key: AppNavKey;
  label: string;
  route: string;
}

export const NAV_ITEMS: Readonly<Record<AppNavKey, NavItemMeta>> = {
  tasks: { key: 'tasks', label: '任务', route: '/app/tasks/' },
  quadrant: { key: 'quadrant', label: '四象限', route: '/app/quadrant/' },
  calendar: { key: 'calendar', label: '日历', route: '/app/calendar/' },
  assistant: { key: 'assistant', label: 'AI 助手', route: '/app/assistant/' },
  thoughts: { key: 'thoughts', label: '思虑深远', route: '/app/thoughts/' },
  pomodoro: { key: 'pomodoro', label: '番茄钟', route: '/app/pomodoro/' },
  leaderboard: { key: 'leaderboard', label: '周榜', route: '/app/leaderboard/' },
  archive: { key: 'archive', label: '已完成', route: '/app/archive/' },
};

export const DEFAULT_HIDDEN_NAV_KEYS: readonly AppNavKey[] = ['calendar', 'leaderboard'];

/** The saved preference as the service sends it. */
export interface NavPrefsDto {
  navOrder: string[] | null;
  hiddenKeys: string[];
  updatedAt: string | null;
}

export interface NavPrefsState {
  navOrder: AppNavKey[];
  hiddenKeys: AppNavKey[];
}

export function isNavKey(value: unknown): value is AppNavKey {
  return typeof value === 'string' && (ALL_NAV_KEYS as readonly string[]).includes(value);
}

/** Saved keys first (unknown and repeated ones dropped), then every catalogue key not yet placed. */
export function mergeNavOrderWithCatalog(saved: readonly unknown[] | null | undefined): AppNavKey[] {
  const order: AppNavKey[] = [];
  for (const key of saved ?? []) if (isNavKey(key) && !order.includes(key)) order.push(key);
  for (const key of ALL_NAV_KEYS) if (!order.includes(key)) order.push(key);
  return order;
}

/** A loaded record as store state; a user who never saved starts with the default hidden keys. */
export function applyNavPrefsRecord(record: Partial<NavPrefsDto> | null | undefined): NavPrefsState {
  const navOrder = mergeNavOrderWithCatalog(record?.navOrder);
  const saved = Array.isArray(record?.hiddenKeys) ? record.hiddenKeys : [];
  const hidden = saved.filter(isNavKey).filter((key, i, all) => all.indexOf(key) === i);
  const neverSaved = record?.navOrder == null;
  return { navOrder, hiddenKeys: neverSaved && hidden.length === 0 ? [...DEFAULT_HIDDEN_NAV_KEYS] : hidden };
}

export function defaultNavPrefs(): NavPrefsState {
  return { navOrder: [...ALL_NAV_KEYS], hiddenKeys: [...DEFAULT_HIDDEN_NAV_KEYS] };
}

/** The keys the user can arrange and toggle: all of them in the host, all but `pomodoro` in a browser. */
export function settingsNavKeys(order: readonly AppNavKey[], inHost: boolean): AppNavKey[] {
  return inHost ? [...order] : order.filter((key) => key !== 'pomodoro');
}

/** The sidebar's entries in order: not hidden, and never `pomodoro` outside the host. */
export function visibleNavKeys(
  order: readonly AppNavKey[],
  hidden: readonly AppNavKey[],
  inHost: boolean,
): AppNavKey[] {
  return settingsNavKeys(order, inHost).filter((key) => !hidden.includes(key));
}

/**
 * Writes a reordered sublist back into the full order: each position holding one of the sublist's keys takes
 * the sublist's next key, the rest keep theirs, so keys left out (such as `pomodoro` in a browser) stay put.
 */
export function reorderNavKeysInFullOrder(
  fullOrder: readonly AppNavKey[],
  reordered: readonly AppNavKey[],
): AppNavKey[] {
  const members = new Set(reordered);
  let next = 0;
  return fullOrder.map((key) => (members.has(key) ? reordered[next++] : key));
}

/** Hiding must leave at least one settings entry visible. */
export function canHideNavKey(
  key: AppNavKey,
  hidden: readonly AppNavKey[],
  settingsKeys: readonly AppNavKey[],
): boolean {
  if (hidden.includes(key)) return true;
  return settingsKeys.filter((k) => !hidden.includes(k)).length > 1;
}
