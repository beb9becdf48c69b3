import { describe, expect, it } from 'vitest';
import { taskDto } from '../../../testing/taskFixtures';
import { normalizeQuadrant } from './quadrant';
import { taskFromDto } from './taskRecord';

describe('normalizeQuadrant', () => {
  it.each([
    ['important_urgent', 'important_urgent'],
    ['not_important_urgent', 'not_important_urgent'],
    ['urgent', 'not_important_not_urgent'],
    ['IMPORTANT_URGENT', 'not_important_not_urgent'],
    [null, 'not_important_not_urgent'],
    [undefined, 'not_important_not_urgent'],
    [2, 'not_important_not_urgent'],
  ])('%j → %s', (value, expected) => {
    expect(normalizeQuadrant(value)).toBe(expected);
  });
});

describe('taskFromDto', () => {
  it('fills absent series fields with null and normalises the quadrant', () => {
    const dto = taskDto({ id: 'a' });
    delete dto.quadrant;
    expect(taskFromDto(dto)).toMatchObject({
      seriesId: null,
      occurrenceAt: null,
      recurrence: null,
      recurrenceSummary: null,
      quadrant: 'not_important_not_urgent',
    });
  });

  it('carries the repetition rule untouched', () => {
    const recurrence = { freq: 'weekly', byDay: ['MO'] };
    expect(taskFromDto(taskDto({ id: 'a', seriesId: 's', recurrence })).recurrence).toEqual(recurrence);
  });
});
