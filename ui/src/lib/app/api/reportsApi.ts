// Task reports of ended periods and their AI narrative. The narrative call may fail on the service's side
// and still carry a substitute text, which the screen shows like a normal narrative.
import { appFetch, appFetchJson, readResponseBody } from './appFetch';
import { AppRequestError, parseApiError } from './apiErrors';
import { isReportGranularity, type ReportGranularity } from '../rules/reportPeriods';

export interface ReportSummary {
  total: number;
  completed: number;
  /** completed ÷ total, from 0 to 1. */
  completionRate: number;
  periodStart: string;
  periodEndExclusive: string;
}

export interface ReportNarrative {
  narrative?: string;
  suggestion?: string;
  /** Only on a substitute answer, when the service names them. */
  granularity?: ReportGranularity;
  anchor?: string;
}

function reportQuery(granularity: ReportGranularity, anchor?: string | null): string {
  const query = new URLSearchParams({ granularity });
  if (anchor) query.set('anchor', anchor);
  return query.toString();
}

export function fetchReportSummary(granularity: ReportGranularity, anchor?: string | null): Promise<ReportSummary> {
  return appFetchJson<ReportSummary>(`/v1/reports/summary?${reportQuery(granularity, anchor)}`, {
    errorFallback: '加载报表失败 ({status})',
  });
}

const asRecord = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

function narrativeFields(source: Record<string, unknown> | null): ReportNarrative {
  const result: ReportNarrative = {};
  if (typeof source?.narrative === 'string') result.narrative = source.narrative;
  if (typeof source?.suggestion === 'string') result.suggestion = source.suggestion;
  return result;
}

export async function fetchReportNarrative(
  granularity: ReportGranularity,
  anchor?: string | null,
): Promise<ReportNarrative> {
  const response = await appFetch(`/v1/ai/report-narrative?${reportQuery(granularity, anchor)}`);
  const body = await readResponseBody(response);
  if (response.ok) return narrativeFields(asRecord(body));
  const record = asRecord(body);
  const fallback = asRecord(record?.fallback);
  if (fallback && typeof fallback.narrative === 'string') {
    const substitute = narrativeFields(fallback);
    if (isReportGranularity(record?.granularity)) substitute.granularity = record.granularity;
    if (typeof record?.anchor === 'string') substitute.anchor = record.anchor;
    return substitute;
  }
  throw new AppRequestError(parseApiError(body, `加载 AI 叙事失败 (${response.status})`), response.status);
}
