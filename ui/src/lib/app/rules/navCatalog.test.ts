import { describe, expect, it } from 'vitest';
import { moveCategoryIds } from './listReorder';
import {
  ALL_NAV_KEYS,
  applyNavPrefsRecord,
  canHideNavKey,
  mergeNavOrderWithCatalog,
  reorderNavKeysInFullOrder,
  visibleNavKeys,
  type AppNavKey,
} from './navCatalog';

describe('mergeNavOrderWithCatalog', () => {
  it.each<[string, unknown[] | null, AppNavKey[]]>([
    ['no saved order gives the catalogue', null, [...ALL_NAV_KEYS]],
    ['an empty saved order gives the catalogue', [], [...ALL_NAV_KEYS]],
    [
      'unknown and repeated keys drop out, missing ones follow in catalogue order',
      ['archive', 'tasks', 'reports', 'tasks'],
      ['archive', 'tasks', 'quadrant', 'calendar', 'assistant', 'thoughts', 'pomodoro', 'leaderboard'],
    ],
    [
      'non-string entries are ignored',
      [null, 3, 'pomodoro'],
      ['pomodoro', 'tasks', 'quadrant', 'calendar', 'assistant', 'thoughts', 'leaderboard', 'archive'],
    ],
  ])('%s', (_, saved, expected) => {
    expect(mergeNavOrderWithCatalog(saved)).toEqual(expected);
  });
});

describe('applyNavPrefsRecord', () => {
  it.each<[string, Parameters<typeof applyNavPrefsRecord>[0], AppNavKey[]]>([
    [
      'never saved: the default hidden keys',
      { navOrder: null, hiddenKeys: [], updatedAt: null },
      ['calendar', 'leaderboard'],
    ],
    ['no record at all: the default hidden keys', null, ['calendar', 'leaderboard']],
    ['saved with nothing hidden: everything visible', { navOrder: ['tasks'], hiddenKeys: [], updatedAt: 'x' }, []],
    [
      'never saved order but hidden keys: those keys',
      { navOrder: null, hiddenKeys: ['archive'], updatedAt: null },
      ['archive'],
    ],
    [
      'unknown hidden keys are dropped',
      { navOrder: ['tasks'], hiddenKeys: ['old', 'quadrant'], updatedAt: null },
      ['quadrant'],
    ],
  ])('%s', (_, record, hidden) => {
    expect(applyNavPrefsRecord(record).hiddenKeys).toEqual(hidden);
  });
});

describe('reorderNavKeysInFullOrder', () => {
  it('writes a browser sublist back around pomodoro, which keeps its absolute place', () => {
    const full: AppNavKey[] = ['tasks', 'quadrant', 'pomodoro', 'calendar'];
    expect(reorderNavKeysInFullOrder(full, ['calendar', 'tasks', 'quadrant'])).toEqual([
      'calendar',
      'tasks',
      'pomodoro',
      'quadrant',
    ]);
  });
});

describe('moveCategoryIds', () => {
  it.each<[string, string, string | null | undefined, string[]]>([
    ['down lands after the target', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['up lands before the target', 'd', 'b', ['a', 'd', 'b', 'c']],
    ['no target changes nothing', 'a', null, ['a', 'b', 'c', 'd']],
    ['the same id changes nothing', 'b', 'b', ['a', 'b', 'c', 'd']],
    ['an unknown target changes nothing', 'a', 'z', ['a', 'b', 'c', 'd']],
    ['an unknown active id changes nothing', 'z', 'a', ['a', 'b', 'c', 'd']],
  ])('%s', (_, active, over, expected) => {
    expect(moveCategoryIds(['a', 'b', 'c', 'd'], active, over)).toEqual(expected);
  });
});

describe('which entries show and may be hidden', () => {
  const order = [...ALL_NAV_KEYS];
  const allButTasks = ALL_NAV_KEYS.filter((k) => k !== 'tasks' && k !== 'pomodoro');

  it('never shows pomodoro outside the host, even when it is not hidden', () => {
    expect(visibleNavKeys(order, allButTasks, false)).toEqual(['tasks']);
    expect(visibleNavKeys(order, allButTasks, true)).toEqual(['tasks', 'pomodoro']);
  });

  it.each<[string, AppNavKey, AppNavKey[], AppNavKey[], boolean]>([
    ['the last visible entry cannot be hidden', 'tasks', ['tasks', 'quadrant'], ['quadrant'], false],
    ['an entry can be hidden while another stays', 'tasks', ['tasks', 'quadrant'], [], true],
    ['an already hidden entry can always be hidden', 'quadrant', ['tasks', 'quadrant'], ['quadrant'], true],
  ])('%s', (_, key, settingsKeys, hidden, allowed) => {
    expect(canHideNavKey(key, hidden, settingsKeys)).toBe(allowed);
  });
});
