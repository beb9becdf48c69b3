import { describe, expect, it } from 'vitest';
import { category, localIso, task } from '../../../testing/taskFixtures';
import { defaultNewTaskDue, initialEditorFields, taskInputFromEditor, type TaskEditorFields } from './taskEditorRules';

describe('defaultNewTaskDue', () => {
  it.each([
    ['19:59 proposes today 20:00', new Date(2024, 5, 10, 19, 59, 59, 999), new Date(2024, 5, 10, 20, 0)],
    ['20:00 proposes tomorrow 20:00', new Date(2024, 5, 10, 20, 0), new Date(2024, 5, 11, 20, 0)],
    ['23:59 on the last day of the year', new Date(2024, 11, 31, 23, 59), new Date(2025, 0, 1, 20, 0)],
    ['the evening before a clock change', new Date(2024, 2, 9, 21, 0), new Date(2024, 2, 10, 20, 0)],
  ])('%s', (_, now, expected) => {
    expect(defaultNewTaskDue(now)).toEqual(expected);
  });
});

describe('initialEditorFields', () => {
  const NOW = new Date(2024, 5, 10, 9, 0);
  const categories = [category('1', '工作'), category('2', '学习')];

  it.each([
    [
      'a new task: 20:00 today and the first category',
      null,
      categories,
      undefined,
      { due: new Date(2024, 5, 10, 20), category: '工作' },
    ],
    ['a new task without categories: none', null, [], undefined, { category: '' }],
    [
      'a new task with a given default instant',
      null,
      categories,
      new Date(2024, 6, 1, 8),
      { due: new Date(2024, 6, 1, 8) },
    ],
    [
      'a task without due date stays without',
      task({ id: 'a', dueAt: null, category: '学习' }),
      categories,
      undefined,
      { due: null, category: '学习' },
    ],
    [
      'a task whose category is empty keeps "none"',
      task({ id: 'a', category: '' }),
      categories,
      undefined,
      { category: '' },
    ],
    [
      'a task whose category is null gets the first',
      task({ id: 'a', category: null }),
      categories,
      undefined,
      { category: '工作' },
    ],
    [
      'a task keeps its due instant, title, note and quadrant',
      task({ id: 'a', title: 'T', note: 'N', dueAt: localIso(2024, 7, 2, 6, 30), quadrant: 'important_urgent' }),
      categories,
      undefined,
      { title: 'T', note: 'N', due: new Date(2024, 6, 2, 6, 30), quadrant: 'important_urgent' },
    ],
  ])('%s', (_, t, cats, defaultDue, expected) => {
    expect(initialEditorFields(t, cats, defaultDue, NOW)).toMatchObject(expected);
  });
});

describe('initialEditorFields with a default quadrant', () => {
  const NOW = new Date(2024, 5, 10, 9, 0);

  it.each([
    ['a new task takes the given quadrant', null, 'important_urgent'],
    ['an existing task keeps its own', task({ id: 'a', quadrant: 'not_important_urgent' }), 'not_important_urgent'],
  ] as const)('%s', (_, t, expected) => {
    expect(initialEditorFields(t, [], undefined, NOW, 'important_urgent').quadrant).toBe(expected);
  });
});

describe('taskInputFromEditor', () => {
  const fields: TaskEditorFields = {
    title: '  Buy milk ',
    due: new Date(Date.UTC(2024, 5, 10, 12, 0)),
    category: ' 工作 ',
    quadrant: 'important_not_urgent',
    note: '\n two litres \n',
  };

  it('trims and sends the due time as a UTC instant with milliseconds', () => {
    expect(taskInputFromEditor(fields, null)).toEqual({
      input: {
        title: 'Buy milk',
        note: 'two litres',
        dueAt: '2024-06-10T12:00:00.000Z',
        category: '工作',
        quadrant: 'important_not_urgent',
        completed: false,
      },
    });
  });

  it.each([
    ['a cleared due time is null', { due: null }, { dueAt: null }],
    ['the completed flag of an edited task is kept', {}, { completed: true }],
  ])('%s', (_, change, expected) => {
    const result = taskInputFromEditor({ ...fields, ...change }, task({ id: 'a', completed: true }));
    expect('input' in result && result.input).toMatchObject(expected);
  });

  it.each(['', '   ', '\t\n'])('refuses the title %j', (title) => {
    expect(taskInputFromEditor({ ...fields, title }, null)).toEqual({ error: '请输入标题' });
  });
});
