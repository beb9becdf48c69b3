import { describe, expect, it } from 'vitest';
import { pomodoroWorkedExample, scoreColor, todoWorkedExample } from './leaderboardScoring';

describe('scoreColor', () => {
  it.each([
    [100, '#07C160'],
    [90, '#07C160'],
    [89.9, '#1677FF'],
    [75, '#1677FF'],
    [74.9, '#FA8C16'],
    [60, '#FA8C16'],
    [59.9, '#FF4D4F'],
    [0, '#FF4D4F'],
  ])('%s is %s', (score, color) => {
    expect(scoreColor(score)).toBe(color);
  });
});

describe('the worked examples', () => {
  it('adds the pomodoro rows up to the formula’s own sum', () => {
    const example = pomodoroWorkedExample();
    expect(example.rows.map((r) => `${r.label} ${r.text}`)).toEqual([
      '完成率 0.5 × 35% = 17.5',
      '专注时长 0.5 × 30% = 15.0',
      '连续性 3/7 × 20% ≈ 8.6',
      '稳定性 0.5 × 15% = 7.5',
    ]);
    // 17.5 + 15 + 8.571… + 7.5
    expect(example.total).toBe(48.6);
  });

  it('computes the to-do example', () => {
    const example = todoWorkedExample();
    expect(example.rows.map((r) => `${r.label} ${r.text}`)).toEqual([
      '执行率 10/12 × 40% ≈ 33.3',
      '逾期控制 0.833 × 20% ≈ 16.7',
      '连续性 5/7 × 15% ≈ 10.7',
      '规划提前量 36.5/168 × 15% ≈ 3.3',
      '完成量 11/20 × 10% = 5.5',
    ]);
    expect(example.total).toBe(69.5);
  });

  it('caps the capped shares at the full mark', () => {
    const example = pomodoroWorkedExample({ started: 4, completed: 4, abandoned: 0, focusMinutes: 900, activeDays: 7 });
    expect(example.rows[1].text).toBe('1 × 30% = 30.0');
    expect(example.total).toBe(100);
  });
});
