import { appFetchJson } from './appFetch';
import type { AppNavKey, NavPrefsDto } from '../rules/navCatalog';

const NAV_PREFS_PATH = '/v1/users/me/nav-prefs';

export function fetchNavPrefs(): Promise<NavPrefsDto | null> {
  return appFetchJson<NavPrefsDto | null>(NAV_PREFS_PATH, { errorFallback: '加载侧边栏设置失败 ({status})' });
}

export async function saveNavPrefs(navOrder: readonly AppNavKey[], hiddenKeys: readonly AppNavKey[]): Promise<void> {
  await appFetchJson(NAV_PREFS_PATH, {
    method: 'PUT',
    json: { navOrder, hiddenKeys },
    errorFallback: '保存侧边栏设置失败 ({status})',
  });
}

export async function resetNavPrefs(): Promise<void> {
  await appFetchJson(NAV_PREFS_PATH, { method: 'DELETE', errorFallback: '恢复默认失败 ({status})' });
}
