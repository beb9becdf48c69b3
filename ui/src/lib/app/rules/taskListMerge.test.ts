import { describe, expect, it } from 'vitest';
import { task } from '../../../testing/taskFixtures';
import { mergeCompletion, upsertTaskAtFront } from './taskListMerge';
import type { Task } from './taskRecord';

const ids = (list: Task[]) => list.map((t) => `${t.id}${t.completed ? '✓' : ''}`);

describe('mergeCompletion', () => {
  const list = [task({ id: 'a' }), task({ id: 'b', seriesId: 's' }), task({ id: 'c' })];

  it.each<[string, Task, Task | null, string[]]>([
    ['a one-off task is replaced and nothing added', task({ id: 'a', completed: true }), null, ['a✓', 'b', 'c']],
    [
      'the next occurrence goes to the front',
      task({ id: 'b', completed: true }),
      task({ id: 'b2', seriesId: 's' }),
      ['b2', 'a', 'b✓', 'c'],
    ],
    [
      'a next occurrence already listed is replaced in place',
      task({ id: 'b', completed: true }),
      task({ id: 'c', title: 'new' }),
      ['a', 'b✓', 'c'],
    ],
    ['a task no longer listed is not brought back', task({ id: 'gone', completed: true }), null, ['a', 'b', 'c']],
  ])('%s', (_, completed, next, expected) => {
    expect(ids(mergeCompletion(list, completed, next))).toEqual(expected);
  });

  it('replaces the listed next occurrence with the answer', () => {
    const merged = mergeCompletion(list, task({ id: 'b', completed: true }), task({ id: 'c', title: 'new' }));
    expect(merged[2].title).toBe('new');
  });
});

describe('upsertTaskAtFront', () => {
  it('does not list a created task twice when a reload already brought it', () => {
    const list = [task({ id: 'x' }), task({ id: 'new' })];
    expect(ids(upsertTaskAtFront(list, task({ id: 'new' })))).toEqual(['x', 'new']);
  });
});
