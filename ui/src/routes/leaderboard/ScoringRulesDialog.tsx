// "评分标准": how both weekly scores are computed, with a worked example each. The constants and example
// figures are the screen's own values, and the example sums are computed from them.
import { Modal, Tabs } from 'antd';
import {
  DAYS_PER_WEEK,
  POMODORO_EXAMPLE,
  POMODORO_FOCUS_FULL_MINUTES,
  pomodoroWorkedExample,
  TODO_EXAMPLE,
  TODO_PLANNING_FULL_HOURS,
  TODO_VOLUME_FULL_COUNT,
  todoWorkedExample,
  type WorkedExample,
} from '../../lib/app/rules/leaderboardScoring';
import { BOARD_LABELS, type BoardKind } from './boardKinds';

const PERIOD_NOTE = '统计周期为北京时间周一至周日。';

interface Dimension {
  title: string;
  weight: string;
  formula: string;
  note: string;
}

interface Rules {
  intro: string;
  totalFormula: string;
  dimensions: Dimension[];
  constants: string;
  exampleInputs: string;
  example: WorkedExample;
}

const RULES: Record<BoardKind, Rules> = {
  pomodoro: {
    intro: `番茄钟周榜按以下规则计算综合得分（0–100 分）。${PERIOD_NOTE}`,
    totalFormula: '四维加权得分之和 × 100',
    dimensions: [
      { title: '完成率', weight: '35%', formula: '完成数 ÷ 开始总数', note: '开始总数为 0 时，该维度得分为 0。' },
      {
        title: '专注时长',
        weight: '30%',
        formula: `min(总专注分钟 ÷ ${POMODORO_FOCUS_FULL_MINUTES}, 1)`,
        note: `仅统计已完成番茄钟的实际时长；${POMODORO_FOCUS_FULL_MINUTES} 分钟为满分。`,
      },
      {
        title: '连续性',
        weight: '20%',
        formula: `活跃天数 ÷ ${DAYS_PER_WEEK}`,
        note: '当日至少完成 1 次番茄钟计为活跃日。',
      },
      { title: '稳定性', weight: '15%', formula: '1 − 放弃数 ÷ 开始总数', note: '开始总数为 0 时，该维度得分为 0。' },
    ],
    constants: `专注时长满分基准为 ${POMODORO_FOCUS_FULL_MINUTES} 分钟（${POMODORO_FOCUS_FULL_MINUTES / 60} 小时）。`,
    exampleInputs: `开始 ${POMODORO_EXAMPLE.started} 次，完成 ${POMODORO_EXAMPLE.completed} 次，放弃 ${POMODORO_EXAMPLE.abandoned} 次，专注 ${POMODORO_EXAMPLE.focusMinutes} 分钟，活跃 ${POMODORO_EXAMPLE.activeDays} 天：`,
    example: pomodoroWorkedExample(),
  },
  todo: {
    intro: `待办周榜按以下规则计算综合得分（0–100 分）。${PERIOD_NOTE}`,
    totalFormula: '五维加权得分之和 × 100',
    dimensions: [
      {
        title: '执行率',
        weight: '40%',
        formula: '到期完成数 ÷ 到期总数',
        note: '到期总数为 0 时，改用该周创建任务的完成率；两者均为 0 时该维度得分为 0。',
      },
      {
        title: '逾期控制',
        weight: '20%',
        formula: '1 − 逾期率',
        note: '逾期指到期任务未在周内完成，或完成时间晚于截止时间；到期总数为 0 时该维度得分为 100%。',
      },
      {
        title: '连续性',
        weight: '15%',
        formula: `活跃天数 ÷ ${DAYS_PER_WEEK}`,
        note: '当日至少完成 1 项待办计为活跃日（按完成时间所在北京时间日历日）。',
      },
      {
        title: '规划提前量',
        weight: '15%',
        formula: `min(平均提前小时 ÷ ${TODO_PLANNING_FULL_HOURS}, 1)`,
        note: '样本为当周创建且设置了截止时间的任务；无样本时取 0.5（中性）。',
      },
      {
        title: '完成量',
        weight: '10%',
        formula: `min(本周完成数 ÷ ${TODO_VOLUME_FULL_COUNT}, 1)`,
        note: `按完成时间落在统计周内的任务计数；${TODO_VOLUME_FULL_COUNT} 项为满分。`,
      },
    ],
    constants: `完成量满分基准为 ${TODO_VOLUME_FULL_COUNT} 项；规划提前量满分基准为 ${TODO_PLANNING_FULL_HOURS} 小时（${TODO_PLANNING_FULL_HOURS / 24} 天）。`,
    exampleInputs: `到期 ${TODO_EXAMPLE.due} 项，完成 ${TODO_EXAMPLE.dueCompleted} 项，逾期 ${TODO_EXAMPLE.overdue} 项，本周完成 ${TODO_EXAMPLE.completedInWeek} 项，活跃 ${TODO_EXAMPLE.activeDays} 天，平均提前 ${TODO_EXAMPLE.meanLeadHours} 小时：`,
    example: todoWorkedExample(),
  },
};

function RulesTab({ rules }: { rules: Rules }) {
  return (
    <div className="scoring-rules">
      <p className="scoring-intro">{rules.intro}</p>
      <section className="scoring-card">
        <div className="scoring-card-title">综合得分</div>
        <div className="scoring-formula">{rules.totalFormula}</div>
        <div className="scoring-note">保留一位小数。{PERIOD_NOTE}</div>
      </section>
      {rules.dimensions.map((dimension) => (
        <section key={dimension.title} className="scoring-card">
          <div className="scoring-card-title">
            <span>{dimension.title}</span>
            <span className="scoring-weight">{dimension.weight}</span>
          </div>
          <div className="scoring-formula">{dimension.formula}</div>
          <div className="scoring-note">{dimension.note}</div>
        </section>
      ))}
      <section className="scoring-card">
        <div className="scoring-card-title">常量说明</div>
        <div className="scoring-note">{rules.constants}</div>
      </section>
      <section className="scoring-card" aria-label="示例演算">
        <div className="scoring-card-title">示例演算</div>
        <div className="scoring-note">{rules.exampleInputs}</div>
        {rules.example.rows.map((row) => (
          <div key={row.label} className="scoring-example-row">
            <span>{row.label}</span>
            <span>{row.text}</span>
          </div>
        ))}
        <div className="scoring-example-row scoring-example-total">
          <span>综合得分</span>
          <span className="scoring-weight">{rules.example.total.toFixed(1)} 分</span>
        </div>
      </section>
    </div>
  );
}

export function ScoringRulesDialog({
  open,
  tab,
  onTabChange,
  onClose,
}: {
  open: boolean;
  tab: BoardKind;
  onTabChange(tab: BoardKind): void;
  onClose(): void;
}) {
  return (
    <Modal title="评分标准" open={open} width={640} footer={null} onCancel={onClose}>
      <Tabs
        activeKey={tab}
        onChange={(key) => onTabChange(key as BoardKind)}
        items={(['pomodoro', 'todo'] as const).map((kind) => ({
          key: kind,
          label: BOARD_LABELS[kind],
          children: <RulesTab rules={RULES[kind]} />,
        }))}
      />
    </Modal>
  );
}
