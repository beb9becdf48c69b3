import { describe, expect, it } from 'vitest';
import { installFakeService, type FakeHandler } from '../../../testing/fakeFetch';
import { fetchPomodoroLeaderboard, fetchTodoWeeklyReport } from './leaderboardsApi';
import { fetchReportNarrative, fetchReportSummary } from './reportsApi';

const NARRATIVE = 'GET /v1/ai/report-narrative';

describe('fetchReportNarrative', () => {
  it.each<[string, FakeHandler, unknown]>([
    [
      'a normal answer',
      () => ({ json: { narrative: '不错', suggestion: '继续' } }),
      { narrative: '不错', suggestion: '继续' },
    ],
    [
      'a 503 carrying a substitute',
      () => ({
        status: 503,
        json: { error: 'AI 忙', fallback: { narrative: '本周完成 3 项' }, granularity: 'week', anchor: '2026-05-03' },
      }),
      { narrative: '本周完成 3 项', granularity: 'week', anchor: '2026-05-03' },
    ],
    [
      'a substitute with an unknown granularity',
      () => ({ status: 503, json: { fallback: { narrative: '叙事', suggestion: '建议' }, granularity: 'quarter' } }),
      { narrative: '叙事', suggestion: '建议' },
    ],
  ])('reads %s', async (_, handler, expected) => {
    installFakeService({ [NARRATIVE]: handler });
    expect(await fetchReportNarrative('week', '2026-05-03')).toEqual(expected);
  });

  it.each<[string, FakeHandler, string]>([
    [
      'an error text',
      () => ({ status: 503, json: { error: 'AI 暂不可用', fallback: { narrative: 7 } } }),
      'AI 暂不可用',
    ],
    ['no body', () => ({ status: 503 }), '加载 AI 叙事失败 (503)'],
  ])('fails without a substitute, with %s', async (_, handler, message) => {
    installFakeService({ [NARRATIVE]: handler });
    await expect(fetchReportNarrative('week', '2026-05-03')).rejects.toThrow(message);
  });
});

describe('the report and leaderboard calls', () => {
  it('puts the granularity first and the anchor only when given', async () => {
    const service = installFakeService({ 'GET /v1/reports/summary': () => ({ json: { total: 0 } }) });
    await fetchReportSummary('month', '2026-05-31');
    await fetchReportSummary('day');
    expect(service.requests.map((r) => r.path)).toEqual([
      '/v1/reports/summary?granularity=month&anchor=2026-05-31',
      '/v1/reports/summary?granularity=day',
    ]);
  });

  it('names a failed summary and leaderboard with their fallbacks', async () => {
    installFakeService({
      'GET /v1/reports/summary': () => ({ status: 500 }),
      'GET /v1/pomodoro/leaderboard': () => ({ status: 502 }),
    });
    await expect(fetchReportSummary('week', '2026-05-03')).rejects.toThrow('加载报表失败 (500)');
    await expect(fetchPomodoroLeaderboard()).rejects.toThrow('请求失败 (502)');
  });

  it('gives no weekly report for a 404 and fails on other statuses', async () => {
    let status = 404;
    installFakeService({
      'GET /v1/todo/weekly-report/2026-05-04': () => ({ status, json: { error: '该周暂无周报' } }),
    });
    expect(await fetchTodoWeeklyReport('2026-05-04')).toBeNull();
    status = 500;
    await expect(fetchTodoWeeklyReport('2026-05-04')).rejects.toThrow('该周暂无周报');
  });
});
