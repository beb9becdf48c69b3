import { describe, expect, it } from 'vitest';
import { localIso, task } from '../../../testing/taskFixtures';
import { bucketOpenTasksByQuadrant } from './quadrantBuckets';

describe('bucketOpenTasksByQuadrant', () => {
  it.each([
    [
      'an open task goes to its own quadrant',
      [task({ id: 'a', quadrant: 'important_urgent' })],
      { important_urgent: ['a'] },
    ],
    ['a completed task is left out', [task({ id: 'done', quadrant: 'important_urgent', completed: true })], {}],
    [
      'a missing, null or unknown quadrant goes to 不重要不紧急',
      [
        { ...task({ id: 'odd' }), quadrant: 'urgent-ish' },
        { ...task({ id: 'null' }), quadrant: null },
        { ...task({ id: 'number' }), quadrant: 2 },
        { ...task({ id: 'missing' }), quadrant: undefined },
      ],
      { not_important_not_urgent: ['odd', 'null', 'number', 'missing'] },
    ],
    [
      'a panel is in due order: due tasks first, then the others oldest first',
      [
        task({ id: 'undated-new', quadrant: 'important_not_urgent', createdAt: '2026-03-02T00:00:00.000Z' }),
        task({ id: 'undated-old', quadrant: 'important_not_urgent', createdAt: '2026-03-01T00:00:00.000Z' }),
        task({ id: 'tomorrow', quadrant: 'important_not_urgent', dueAt: localIso(2026, 3, 11, 9) }),
        task({ id: 'today', quadrant: 'important_not_urgent', dueAt: localIso(2026, 3, 10, 18) }),
        task({ id: 'amber', quadrant: 'not_important_urgent', dueAt: localIso(2026, 1, 1) }),
      ],
      { important_not_urgent: ['today', 'tomorrow', 'undated-old', 'undated-new'], not_important_urgent: ['amber'] },
    ],
  ])('%s', (_, tasks, expected) => {
    const buckets = bucketOpenTasksByQuadrant(tasks as ReturnType<typeof task>[]);
    const ids = Object.fromEntries(
      Object.entries(buckets)
        .filter(([, list]) => list.length > 0)
        .map(([quadrant, list]) => [quadrant, list.map((t) => t.id)]),
    );
    expect(ids).toEqual(expected);
  });
});
