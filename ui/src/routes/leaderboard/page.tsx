// This week's pomodoro and to-do leaderboards, each loaded on its own, with the user's own line, the weekly
// report behind it and the scoring rules.
import { UnorderedListOutlined } from '@ant-design/icons';
import { Button, Spin, Tabs } from 'antd';
import { useCallback, useEffect, useState } from 'react';
import { Link } from 'react-router';
import { useAuth } from '../../contexts/app/AuthProvider';
import { isAppSessionExpired } from '../../lib/app/api/apiErrors';
import { BoardView } from './BoardView';
import { BOARD_CALLS, BOARD_KINDS, BOARD_LABELS, type BoardKind, type BoardState } from './boardKinds';
import { ScoringRulesDialog } from './ScoringRulesDialog';
import { WeeklyPerformanceDialog } from './WeeklyPerformanceDialog';
import '../../components/app/screenLayout.css';
import './leaderboardScreen.css';

const LOADING: BoardState = { loading: true, error: null, leaderboard: null, report: null };

export default function LeaderboardPage() {
  const auth = useAuth();
  const [boards, setBoards] = useState<Record<BoardKind, BoardState>>({ pomodoro: LOADING, todo: LOADING });
  const [tab, setTab] = useState<BoardKind>('pomodoro');
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [rulesOpen, setRulesOpen] = useState(false);
  // the rules dialog first shows the screen's tab, then keeps the one last chosen inside it
  const [rulesTab, setRulesTab] = useState<BoardKind | null>(null);

  const setBoard = useCallback((kind: BoardKind, change: (state: BoardState) => BoardState) => {
    setBoards((all) => ({ ...all, [kind]: change(all[kind]) }));
  }, []);

  useEffect(() => {
    if (!auth.ready || !auth.isAuthenticated) return undefined;
    let current = true;
    const load = async (kind: BoardKind) => {
      setBoard(kind, (state) => ({ ...state, loading: true, error: null }));
      try {
        const leaderboard = await BOARD_CALLS[kind].leaderboard();
        const onBoard = leaderboard.myEntry != null || leaderboard.myRank != null;
        // a missing weekly report only leaves the details dialog with the leaderboard's figures
        const report = onBoard ? await BOARD_CALLS[kind].report(leaderboard.weekStart).catch(() => null) : null;
        if (current) setBoard(kind, () => ({ loading: false, error: null, leaderboard, report }));
      } catch (err) {
        if (!current) return;
        const error = isAppSessionExpired(err) ? null : err instanceof Error && err.message ? err.message : '加载失败';
        setBoard(kind, () => ({ loading: false, error, leaderboard: null, report: null }));
      }
    };
    for (const kind of BOARD_KINDS) void load(kind);
    return () => {
      current = false;
    };
  }, [auth.ready, auth.isAuthenticated, setBoard]);

  if (!auth.ready) {
    return (
      <div className="leaderboard-center">
        <Spin size="small" />
      </div>
    );
  }

  const closeRules = () => {
    setRulesOpen(false);
    setRulesTab((chosen) => chosen ?? tab);
  };

  const switchTab = (next: BoardKind) => {
    if (rulesOpen) closeRules();
    setTab(next);
    setDetailsOpen(false);
  };

  return (
    <div className="screen leaderboard-screen">
      <header className="leaderboard-header">
        <div>
          <h1 className="screen-title">周榜</h1>
          <div className="leaderboard-subtitle">查看番茄钟与待办完成排名</div>
        </div>
        <div className="leaderboard-actions">
          <Link className="leaderboard-icon-link" to="/app/tasks/" aria-label="任务" title="任务">
            <UnorderedListOutlined />
          </Link>
          <Button onClick={() => setRulesOpen(true)}>评分标准</Button>
        </div>
      </header>
      <Tabs
        className="screen-tabs"
        activeKey={tab}
        onChange={(key) => switchTab(key as BoardKind)}
        items={BOARD_KINDS.map((kind) => ({
          key: kind,
          label: BOARD_LABELS[kind],
          children: (
            <BoardView
              kind={kind}
              board={boards[kind]}
              userId={auth.userId}
              onOpenDetails={() => setDetailsOpen(true)}
            />
          ),
        }))}
      />
      <WeeklyPerformanceDialog
        kind={tab}
        open={detailsOpen}
        leaderboard={boards[tab].leaderboard}
        report={boards[tab].report}
        onClose={() => setDetailsOpen(false)}
      />
      <ScoringRulesDialog open={rulesOpen} tab={rulesTab ?? tab} onTabChange={setRulesTab} onClose={closeRules} />
    </div>
  );
}
