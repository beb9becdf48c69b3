// The weekly scores as the leaderboard screen explains them: the score colours, the constants of both
// formulas and the worked examples, computed from those constants so the printed sums are the formulas' own.

export const SCORE_COLORS = {
  excellent: '#07C160',
  good: '#1677FF',
  fair: '#FA8C16',
  poor: '#FF4D4F',
} as const;

/** The background of the signed-in user's own row in a ranking. */
export const LEADERBOARD_MY_ROW = '#E8F8EF';

export function scoreColor(score: number): string {
  if (score >= 90) return SCORE_COLORS.excellent;
  if (score >= 75) return SCORE_COLORS.good;
  if (score >= 60) return SCORE_COLORS.fair;
  return SCORE_COLORS.poor;
}

/** Focus minutes that earn the full focus-time share. */
export const POMODORO_FOCUS_FULL_MINUTES = 600;
/** Tasks completed in a week that earn the full volume share. */
export const TODO_VOLUME_FULL_COUNT = 20;
/** Mean hours of planning lead that earn the full planning share. */
export const TODO_PLANNING_FULL_HOURS = 168;
export const DAYS_PER_WEEK = 7;

export const POMODORO_EXAMPLE = { started: 10, completed: 5, abandoned: 5, focusMinutes: 300, activeDays: 3 };
export const TODO_EXAMPLE = {
  due: 12,
  dueCompleted: 10,
  overdue: 2,
  completedInWeek: 11,
  activeDays: 5,
  meanLeadHours: 36.5,
};

export interface ExampleRow {
  /** The dimension's title, as its card shows it. */
  label: string;
  /** "0.5 × 35% = 17.5", "3/7 × 20% ≈ 8.6". */
  text: string;
  /** The row's exact points (0–100 scale). */
  points: number;
}

export interface WorkedExample {
  rows: ExampleRow[];
  /** The sum of the exact points, to one decimal, as the service rounds the score. */
  total: number;
}

/** A ratio shown as a fraction ("3/7") or as a decimal of up to three places ("0.833"). */
type RatioShown = { value: number; shown: string };

const fraction = (numerator: number, denominator: number): RatioShown => ({
  value: numerator / denominator,
  shown: `${numerator}/${denominator}`,
});
const decimal = (value: number): RatioShown => ({ value, shown: String(Number(value.toFixed(3))) });

function exampleRow(label: string, ratio: RatioShown, weightPercent: number): ExampleRow {
  const points = ratio.value * weightPercent;
  const rounded = Math.round(points * 10) / 10;
  const sign = Math.abs(points - rounded) < 1e-9 ? '=' : '≈';
  return { label, text: `${ratio.shown} × ${weightPercent}% ${sign} ${rounded.toFixed(1)}`, points };
}

function example(rows: ExampleRow[]): WorkedExample {
  const sum = rows.reduce((total, row) => total + row.points, 0);
  return { rows, total: Math.round(sum * 10) / 10 };
}

export function pomodoroWorkedExample(input = POMODORO_EXAMPLE): WorkedExample {
  return example([
    exampleRow('完成率', decimal(input.completed / input.started), 35),
    exampleRow('专注时长', decimal(Math.min(input.focusMinutes / POMODORO_FOCUS_FULL_MINUTES, 1)), 30),
    exampleRow('连续性', fraction(input.activeDays, DAYS_PER_WEEK), 20),
    exampleRow('稳定性', decimal(1 - input.abandoned / input.started), 15),
  ]);
}

export function todoWorkedExample(input = TODO_EXAMPLE): WorkedExample {
  const volume =
    input.completedInWeek >= TODO_VOLUME_FULL_COUNT
      ? decimal(1)
      : fraction(input.completedInWeek, TODO_VOLUME_FULL_COUNT);
  const planning =
    input.meanLeadHours >= TODO_PLANNING_FULL_HOURS
      ? decimal(1)
      : fraction(input.meanLeadHours, TODO_PLANNING_FULL_HOURS);
  return example([
    exampleRow('执行率', fraction(input.dueCompleted, input.due), 40),
    exampleRow('逾期控制', decimal(1 - input.overdue / input.due), 20),
    exampleRow('连续性', fraction(input.activeDays, DAYS_PER_WEEK), 15),
    exampleRow('规划提前量', planning, 15),
    exampleRow('完成量', volume, 10),
  ]);
}
