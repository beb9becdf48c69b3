import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, type FakeHandler } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';
import { signInFakeService } from '../../testing/signedInService';

const SUMMARY = 'GET /v1/reports/summary';
const NARRATIVE = 'GET /v1/ai/report-narrative';
const WEEK_SUMMARY = {
  total: 4,
  completed: 3,
  completionRate: 0.75,
  periodStart: '2026-06-01T00:00:00.000Z',
  periodEndExclusive: '2026-06-08T00:00:00.000Z',
};

afterEach(() => {
  vi.useRealTimers();
});

function openReports(path: string, now: string, handlers: Record<string, FakeHandler>) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(now));
  const service = signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: [] }),
    'GET /v1/tasks': () => ({ json: [] }),
    ...handlers,
  });
  renderApp(path);
  return service;
}

const reportCard = (title: string) => screen.getByRole('region', { name: title });

describe('the reports screen', { timeout: 60_000 }, () => {
  it('shows a week with its figures, span and narrative', async () => {
    const service = openReports('/app/reports/', '2026-06-10T04:00:00Z', {
      [SUMMARY]: () => ({ json: WEEK_SUMMARY }),
      [NARRATIVE]: () => ({ json: { narrative: '完成得不错', suggestion: '保持节奏' } }),
    });
    await screen.findByText('已选：2026年6月1日 至 2026年6月7日（UTC）');
    fireEvent.click(screen.getByRole('button', { name: '查看报告' }));
    expect(await screen.findByText('75%')).toBeTruthy();
    const card = reportCard('周报');
    expect(card.querySelector('.reports-report-subtitle')!.textContent).toBe(
      '基于账号任务。\n2026年6月1日 至 2026年6月7日（UTC）',
    );
    within(card).getByText('完成得不错');
    within(card).getByText('保持节奏');
    expect(service.to(`${SUMMARY}?granularity=week&anchor=2026-06-07`)).toHaveLength(1);

    // the same period again fetches nothing (by its text: the fading loading icon is still in the name)
    fireEvent.click(screen.getByText('查看报告').closest('button')!);
    expect(service.to(`${SUMMARY}?granularity=week&anchor=2026-06-07`)).toHaveLength(1);
  });

  it('shows the figures with the narrative’s error under them, and "—" for an empty period', async () => {
    openReports('/app/reports/?g=day', '2026-06-10T04:00:00Z', {
      [SUMMARY]: () => ({
        json: {
          ...WEEK_SUMMARY,
          total: 0,
          completed: 0,
          completionRate: 0,
          periodStart: '2026-06-09T00:00:00Z',
          periodEndExclusive: '2026-06-10T00:00:00Z',
        },
      }),
      [NARRATIVE]: () => ({ status: 500 }),
    });
    await screen.findByText('已选：2026年6月9日（UTC）');
    fireEvent.click(screen.getByRole('button', { name: '查看报告' }));
    expect(await screen.findByText('加载 AI 叙事失败 (500)')).toBeTruthy();
    const card = reportCard('日报');
    expect(card.querySelector('.reports-rate')!.textContent).toBe('—');
    expect(card.querySelector('.reports-report-subtitle')!.textContent).toBe('基于账号任务。\n2026年6月9日（UTC）');
  });

  it('shows only the summary’s error when the summary fails', async () => {
    openReports('/app/reports/', '2026-06-10T04:00:00Z', {
      [SUMMARY]: () => ({ status: 500, json: { error: '报表服务暂不可用' } }),
      [NARRATIVE]: () => ({ json: { narrative: '不该出现' } }),
    });
    fireEvent.click(await screen.findByRole('button', { name: '查看报告' }));
    expect(await screen.findByText('报表服务暂不可用')).toBeTruthy();
    expect(screen.queryByText('不该出现')).toBeNull();
    expect(screen.queryByText('完成率')).toBeNull();
  });

  it('drops a report that arrives after the tab changed', async () => {
    const held = deferred();
    openReports('/app/reports/', '2026-06-10T04:00:00Z', {
      [SUMMARY]: async () => {
        await held.promise;
        return { json: WEEK_SUMMARY };
      },
      [NARRATIVE]: () => ({ json: { narrative: '迟到的叙事' } }),
    });
    fireEvent.click(await screen.findByRole('button', { name: '查看报告' }));
    await screen.findByText('加载中…');
    fireEvent.click(screen.getByRole('tab', { name: '月报' }));
    await screen.findByText('已选：2026年5月（UTC）');
    await act(async () => held.resolve());
    expect(screen.getByText('尚未查询。请选择历史周期后点击「查看报告」。')).toBeTruthy();
    expect(screen.queryByText('迟到的叙事')).toBeNull();
  });

  it.each(['day', 'week', 'month', 'year'])('has no history on 1 May 2026 (%s)', async (g) => {
    openReports(`/app/reports/?g=${g}`, '2026-05-01T12:00:00Z', {});
    expect(await screen.findByText('暂无可查询的历史报表。')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '查看报告' })).toBeNull();
  });
});
