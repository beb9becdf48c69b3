// One board's tab: the week, the user's own line and the ranking.
import { RightOutlined } from '@ant-design/icons';
import { Alert, Spin, Table } from 'antd';
import { AccountAvatar } from '../../components/app/AccountAvatar';
import type { LeaderboardEntry } from '../../lib/app/api/leaderboardsApi';
import { LEADERBOARD_MY_ROW, scoreColor } from '../../lib/app/rules/leaderboardScoring';
import { chineseDate, entryCountText, myRankOf, NO_RECORD_TEXTS, type BoardKind, type BoardState } from './boardKinds';

export function BoardView({
  kind,
  board,
  userId,
  onOpenDetails,
}: {
  kind: BoardKind;
  board: BoardState;
  userId: number | null;
  onOpenDetails(): void;
}) {
  const { leaderboard } = board;
  if (board.loading && !leaderboard) {
    return (
      <div className="leaderboard-center">
        <Spin />
      </div>
    );
  }
  if (board.error && !leaderboard) return <Alert type="error" showIcon title={board.error} />;
  if (!leaderboard) return null;

  const rank = myRankOf(leaderboard);
  const score = leaderboard.myEntry?.score;
  const columns = [
    {
      title: '排名',
      key: 'rank',
      width: 72,
      render: (_: unknown, entry: LeaderboardEntry) => (
        <span className={entry.rank <= 3 ? 'leaderboard-rank leaderboard-rank-top' : 'leaderboard-rank'}>
          {entry.rank}
        </span>
      ),
    },
    {
      title: '用户',
      key: 'user',
      render: (_: unknown, entry: LeaderboardEntry) => (
        <div className="leaderboard-user">
          <AccountAvatar url={entry.avatarUrl} displayName={entry.displayName} size={32} />
          <div>
            <div className="leaderboard-user-name">
              {entry.displayName}
              {entry.userId === userId && '（我）'}
            </div>
            <div className="leaderboard-user-count">{entryCountText(kind, entry)}</div>
          </div>
        </div>
      ),
    },
    {
      title: '分数',
      key: 'score',
      align: 'right' as const,
      width: 96,
      render: (_: unknown, entry: LeaderboardEntry) => (
        <span className="leaderboard-score" style={{ color: scoreColor(entry.score) }}>
          {entry.score}
        </span>
      ),
    },
  ];

  return (
    <div className="leaderboard-board">
      <div className="leaderboard-week">
        {chineseDate(leaderboard.weekStart)} 至 {chineseDate(leaderboard.weekEnd)}（北京时间）
      </div>
      {rank !== null && score !== undefined ? (
        <button type="button" className="leaderboard-mine" onClick={onOpenDetails}>
          <span>
            第 {rank} 名 · <span style={{ color: scoreColor(score) }}>{score} 分</span>
          </span>
          <span className="leaderboard-mine-more">
            查看详情 <RightOutlined />
          </span>
        </button>
      ) : (
        <div className="leaderboard-no-record">{NO_RECORD_TEXTS[kind]}</div>
      )}
      <h2 className="leaderboard-heading">排名</h2>
      <Table<LeaderboardEntry>
        className="leaderboard-table"
        rowKey="userId"
        size="middle"
        pagination={false}
        columns={columns}
        dataSource={leaderboard.entries}
        scroll={{ y: 480 }}
        rowClassName={(entry) => (entry.userId === userId ? 'leaderboard-row-me' : '')}
        style={{ ['--leaderboard-my-row' as string]: LEADERBOARD_MY_ROW }}
        locale={{ emptyText: '本周暂无排名数据' }}
      />
    </div>
  );
}
