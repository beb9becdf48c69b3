// "本周表现": the user's figures on the active board and the service's AI analysis of the week. A report that
// could not be loaded leaves the leaderboard's own figures and "—".
import { Modal } from 'antd';
import type { ReactNode } from 'react';
import type { Leaderboard, PomodoroWeeklyReport, TodoWeeklyReport } from '../../lib/app/api/leaderboardsApi';
import { scoreColor } from '../../lib/app/rules/leaderboardScoring';
import { myRankOf, type BoardKind, type WeeklyReport } from './boardKinds';

const MISSING = '—';

type Row = { label: string; value: ReactNode } | { heading: string };

const shown = (value: number | null | undefined): ReactNode =>
  value === null || value === undefined ? MISSING : value;

function pomodoroRows(leaderboard: Leaderboard, report: PomodoroWeeklyReport | null): Row[] {
  const stats = report?.stats;
  const rows: Row[] = [
    { label: '完成番茄', value: shown(stats?.totalCompleted ?? leaderboard.myEntry?.totalCompleted) },
    { label: '专注分钟', value: shown(stats?.totalFocusMinutes) },
  ];
  if (stats) {
    rows.push(
      { label: '开始次数', value: shown(stats.totalStarted) },
      { label: '放弃次数', value: shown(stats.totalAbandoned) },
      { label: '活跃天数', value: shown(stats.activeDays) },
    );
  }
  return rows;
}

function todoRows(leaderboard: Leaderboard, report: TodoWeeklyReport | null): Row[] {
  const stats = report?.stats;
  const rows: Row[] = [];
  if (stats?.subScores) {
    const sub = stats.subScores;
    rows.push(
      { heading: '五维子分' },
      { label: '执行率', value: shown(sub.execution) },
      { label: '逾期控制', value: shown(sub.overdueControl) },
      { label: '连续性', value: shown(sub.continuity) },
      { label: '规划提前量', value: shown(sub.planning) },
      { label: '完成量', value: shown(sub.volume) },
    );
  }
  rows.push(
    { label: '到期完成', value: shown(stats?.dueCompleted) },
    { label: '逾期', value: shown(stats?.dueOverdue) },
    { label: '活跃天', value: shown(stats?.activeDays) },
    { label: '本周完成', value: shown(stats?.completedInWeek ?? leaderboard.myEntry?.completedInWeek) },
  );
  return rows;
}

export function WeeklyPerformanceDialog({
  kind,
  open,
  leaderboard,
  report,
  onClose,
}: {
  kind: BoardKind;
  open: boolean;
  leaderboard: Leaderboard | null;
  report: WeeklyReport | null;
  onClose(): void;
}) {
  if (!leaderboard) return null;
  const rank = myRankOf(leaderboard);
  const score = leaderboard.myEntry?.score ?? report?.score;
  const rows: Row[] = [
    { label: '名次', value: rank === null ? MISSING : `第 ${rank} 名` },
    {
      label: '综合得分',
      value: score === undefined ? MISSING : <span style={{ color: scoreColor(score) }}>{score}</span>,
    },
    ...(kind === 'pomodoro'
      ? pomodoroRows(leaderboard, report as PomodoroWeeklyReport | null)
      : todoRows(leaderboard, report as TodoWeeklyReport | null)),
  ];
  const suggestion = report?.aiSuggestion?.trim() ? report.aiSuggestion : null;

  return (
    <Modal title="本周表现" open={open} width={640} footer={null} onCancel={onClose} destroyOnHidden>
      <div className="leaderboard-details">
        {rows.map((row) =>
          'heading' in row ? (
            <h3 key={row.heading} className="leaderboard-details-heading">
              {row.heading}
            </h3>
          ) : (
            <div key={row.label} className="leaderboard-details-row">
              <span>{row.label}</span>
              <span className="leaderboard-details-value">{row.value}</span>
            </div>
          ),
        )}
      </div>
      <h3 className="leaderboard-details-heading">AI 分析</h3>
      {report?.aiNarrative && <p className="leaderboard-narrative">{report.aiNarrative}</p>}
      {suggestion && (
        <div className="leaderboard-suggestion">
          <div className="leaderboard-suggestion-title">💡 建议</div>
          <div>{suggestion}</div>
        </div>
      )}
      {!report?.aiNarrative && !suggestion && <p className="leaderboard-narrative-missing">暂无 AI 分析</p>}
    </Modal>
  );
}
