import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Leaderboard, LeaderboardEntry } from '../../lib/app/api/leaderboardsApi';
import { type FakeHandler } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';
import { signInFakeService } from '../../testing/signedInService';

const WEEK = { weekStart: '2026-06-08', weekEnd: '2026-06-14' };
const entry = (userId: number, rank: number, score: number, fields: Partial<LeaderboardEntry> = {}) => ({
  rank,
  userId,
  displayName: `用户${userId}`,
  avatarUrl: null,
  score,
  totalCompleted: 4,
  completedInWeek: 6,
  ...fields,
});
const board = (fields: Partial<Leaderboard>): Leaderboard => ({
  ...WEEK,
  entries: [],
  myEntry: null,
  myRank: null,
  ...fields,
});

function openLeaderboard(handlers: Record<string, FakeHandler>) {
  const service = signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: [] }),
    'GET /v1/tasks': () => ({ json: [] }),
    ...handlers,
  });
  renderApp('/app/leaderboard/');
  return service;
}

const panel = () => document.querySelector<HTMLElement>('.leaderboard-screen [role="tabpanel"][aria-hidden="false"]')!;

describe('the leaderboard screen', { timeout: 60_000 }, () => {
  it('shows the user’s line and row, and the week’s details with the board’s figures', async () => {
    const me = entry(1, 2, 89.9);
    openLeaderboard({
      'GET /v1/pomodoro/leaderboard': () => ({
        json: board({
          entries: [entry(5, 1, 95), me, entry(9, 3, 59.9, { displayName: ' ' })],
          myEntry: me,
          myRank: 2,
        }),
      }),
      'GET /v1/pomodoro/weekly-report/2026-06-08': () => ({
        json: { score: 89.9, aiNarrative: '专注稳定', aiSuggestion: '   ' },
      }),
      'GET /v1/todo/leaderboard': () => ({ status: 500, json: { error: '待办榜暂不可用' } }),
    });
    const mine = await screen.findByRole('button', { name: /第 2 名/ }, { timeout: 20_000 });
    expect(mine.textContent).toBe('第 2 名 · 89.9 分查看详情 ');
    expect(within(mine).getByText('89.9 分').style.color).toBe('rgb(22, 119, 255)');
    expect(panel().querySelector('.leaderboard-week')!.textContent).toBe('2026年6月8日 至 2026年6月14日（北京时间）');
    const myRow = panel().querySelector('tr.leaderboard-row-me')!;
    expect(myRow.textContent).toContain('用户1（我）完成 4 次');
    expect(within(panel()).getByText('?')).toBeTruthy();

    fireEvent.click(mine);
    const dialog = await screen.findByRole('dialog', { name: '本周表现' });
    // no stats in the report: the leaderboard's count and "—"
    expect(dialog.querySelector('.leaderboard-details')!.textContent).toBe('名次第 2 名综合得分89.9完成番茄4专注分钟—');
    within(dialog).getByText('专注稳定');
    expect(within(dialog).queryByText('💡 建议')).toBeNull();

    fireEvent.click(screen.getByRole('tab', { name: '待办' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '本周表现' })).toBeNull());
    expect(await within(panel()).findByText('待办榜暂不可用')).toBeTruthy();
  });

  it('shows the no-record text for a rank without an entry, and still fetches the report', async () => {
    const service = openLeaderboard({
      'GET /v1/pomodoro/leaderboard': () => ({ json: board({ myRank: 3 }) }),
      'GET /v1/pomodoro/weekly-report/2026-06-08': () => ({ status: 404 }),
      'GET /v1/todo/leaderboard': () => ({ json: board({}) }),
    });
    await screen.findByText('本周暂无你的番茄钟记录，完成一次专注即可参与排名。', {}, { timeout: 20_000 });
    expect(within(panel()).getByText('本周暂无排名数据')).toBeTruthy();
    expect(service.to('GET /v1/pomodoro/weekly-report/2026-06-08')).toHaveLength(1);
    expect(service.to('GET /v1/todo/weekly-report/2026-06-08')).toHaveLength(0);
  });
});
