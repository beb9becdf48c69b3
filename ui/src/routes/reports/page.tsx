// Task reports of ended UTC days, weeks, months and years with the service's AI review. Opened from the
// profile screen; `?g=` picks the first tab.
import { Button, DatePicker, Tabs } from 'antd';
import dayjs, { type Dayjs } from 'dayjs';
import '../../lib/app/ui/dayjsLocale';
import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router';
import { fetchReportNarrative, fetchReportSummary, type ReportSummary } from '../../lib/app/api/reportsApi';
import {
  defaultReportAnchor,
  formatReportPeriod,
  formatSummarySpan,
  isReportGranularity,
  latestReportAnchor,
  REPORT_MIN_ANCHOR,
  validateReportAnchor,
  type ReportGranularity,
} from '../../lib/app/rules/reportPeriods';
import '../../components/app/screenLayout.css';
import './reportsScreen.css';

const TAB_LABELS: Record<ReportGranularity, string> = { day: '日报', week: '周报', month: '月报', year: '年报' };

const PICK_HINTS: Record<ReportGranularity, string> = {
  day: '选择 UTC 日历日（不含今天）',
  week: '选择 UTC 自然周内任意一天（周一至周日，不含本周）',
  month: '选择 UTC 自然月内任意一天（不含本月）',
  year: '选择 UTC 自然年内任意一天（不含今年）',
};

interface ReportState {
  loading: boolean;
  error: string | null;
  summary: ReportSummary | null;
  narrative: string | null;
  suggestion: string | null;
}

const NO_REPORT: ReportState = { loading: false, error: null, summary: null, narrative: null, suggestion: null };

const failureText = (reason: unknown, fallback: string) =>
  reason instanceof Error && reason.message ? reason.message : fallback;

export default function ReportsPage() {
  const [searchParams] = useSearchParams();
  const [granularity, setGranularity] = useState<ReportGranularity>(() => {
    const asked = searchParams.get('g');
    return isReportGranularity(asked) ? asked : 'week';
  });
  const [picked, setPicked] = useState<string | null>(() => defaultReportAnchor(granularity));
  const [queried, setQueried] = useState<string | null>(null);
  const [report, setReport] = useState<ReportState>(NO_REPORT);

  const chooseGranularity = (next: ReportGranularity) => {
    setGranularity(next);
    setPicked(defaultReportAnchor(next));
    setQueried(null);
    setReport(NO_REPORT);
  };

  useEffect(() => {
    if (!queried) return undefined;
    // answers for a tab or period the user has left are dropped
    let current = true;
    setReport({ ...NO_REPORT, loading: true });
    void Promise.allSettled([
      fetchReportSummary(granularity, queried),
      fetchReportNarrative(granularity, queried),
    ]).then(([summary, narrative]) => {
      if (!current) return;
      const next: ReportState = { ...NO_REPORT };
      if (summary.status === 'fulfilled') next.summary = summary.value;
      else next.error = failureText(summary.reason, '加载报表失败');
      if (narrative.status === 'fulfilled') {
        next.narrative = narrative.value.narrative ?? null;
        next.suggestion = narrative.value.suggestion ?? null;
      } else if (summary.status === 'fulfilled') {
        next.error = failureText(narrative.reason, '加载叙事失败');
      }
      setReport(next);
    });
    return () => {
      current = false;
    };
  }, [granularity, queried]);

  const latest = latestReportAnchor(granularity);
  const check = picked ? validateReportAnchor(granularity, picked) : null;

  const query = () => {
    if (!picked) return;
    const again = validateReportAnchor(granularity, picked);
    if (again.ok) setQueried(again.anchor);
    else setReport({ ...NO_REPORT, error: again.message });
  };

  const picker =
    latest < REPORT_MIN_ANCHOR ? (
      <section className="reports-card">暂无可查询的历史报表。</section>
    ) : (
      <section className="reports-card reports-picker" aria-label="选择周期">
        <h2 className="reports-card-title">选择周期</h2>
        <div className="reports-hint">{PICK_HINTS[granularity]}</div>
        <div className="reports-hint">最早可查 2026年5月1日（UTC）之后。</div>
        <DatePicker
          aria-label="报表日期"
          format="YYYY-MM-DD"
          placeholder="选择日期"
          allowClear={false}
          value={dayjs(picked ?? latest)}
          minDate={dayjs(REPORT_MIN_ANCHOR)}
          maxDate={dayjs(latest)}
          onChange={(value: Dayjs | null) => setPicked(value ? value.format('YYYY-MM-DD') : null)}
        />
        {check?.ok && (
          <div className="reports-picked">已选：{formatReportPeriod(granularity, check.anchor)}（UTC）</div>
        )}
        {check && !check.ok && <div className="reports-error">{check.message}</div>}
        <div>
          <Button type="primary" disabled={!check?.ok} loading={report.loading} onClick={query}>
            查看报告
          </Button>
        </div>
      </section>
    );

  return (
    <div className="screen reports-screen">
      <header>
        <h1 className="screen-title">报表</h1>
        <div className="reports-subtitle">查看任务完成情况与 AI 复盘</div>
      </header>
      <Tabs
        className="screen-tabs"
        activeKey={granularity}
        onChange={(key) => chooseGranularity(key as ReportGranularity)}
        items={(Object.keys(TAB_LABELS) as ReportGranularity[]).map((key) => ({ key, label: TAB_LABELS[key] }))}
      />
      {picker}
      {queried || report.error || report.loading ? (
        <ReportCard granularity={granularity} queried={queried} report={report} />
      ) : (
        <div className="reports-not-queried">尚未查询。请选择历史周期后点击「查看报告」。</div>
      )}
    </div>
  );
}

function ReportCard({
  granularity,
  queried,
  report,
}: {
  granularity: ReportGranularity;
  queried: string | null;
  report: ReportState;
}) {
  const { summary } = report;
  let subtitle: string;
  if (summary) {
    subtitle = `基于账号任务。\n${formatSummarySpan(granularity, summary.periodStart, summary.periodEndExclusive)}`;
  } else {
    subtitle = queried ? '正在加载所选周期的报表…' : '选择周期后点击「查看报告」';
  }
  return (
    <section className="reports-card" aria-label={TAB_LABELS[granularity]}>
      <h2 className="reports-card-title">{TAB_LABELS[granularity]}</h2>
      <div className="reports-report-subtitle">{subtitle}</div>
      {report.loading && <div className="reports-status">加载中…</div>}
      {!summary && report.error && (
        <div className="reports-error" role="alert">
          {report.error}
        </div>
      )}
      {summary && (
        <>
          <div className="reports-rate">{summary.total > 0 ? `${Math.round(summary.completionRate * 100)}%` : '—'}</div>
          <div className="reports-rate-caption">完成率</div>
          <dl className="reports-figures">
            <div>
              <dt>完成数</dt>
              <dd>{summary.completed}</dd>
            </div>
            <div>
              <dt>总计</dt>
              <dd>{summary.total}</dd>
            </div>
          </dl>
          <p className="reports-note">有截止日期按截止日期归入区间；无截止日期按创建时间归入区间（UTC）。</p>
          {report.error && (
            <p className="reports-error" role="alert">
              {report.error}
            </p>
          )}
          {report.narrative && <p className="reports-narrative">{report.narrative}</p>}
          {report.suggestion && <p className="reports-narrative">{report.suggestion}</p>}
        </>
      )}
    </section>
  );
}
