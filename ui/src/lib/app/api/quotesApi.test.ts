import { describe, expect, it } from 'vitest';
import { installFakeService, type FakeAnswer } from '../../../testing/fakeFetch';
import { persistAuth } from '../storage/authSession';
import { isTodayQuoteAcknowledged } from '../storage/todayQuoteStorage';
import { ackTodayQuote, loadTodayQuote } from './quotesApi';

const DATE = '2026-03-01';
const TODAY = `GET /v1/quotes/today?localDate=${DATE}`;
const RANDOM = 'GET /v1/quotes/random?excludeId=17';
const CACHE_KEY = `app_today_quote_${DATE}`;

const LIBRARY = { id: 17, text: '知行合一', author: '王阳明', source: '传习录', type: 'classical', origin: 'library' };
const OTHER = { ...LIBRARY, id: 18, text: '学而时习之' };
const MOTTO = { id: 'm1', text: '慢慢来', author: null, source: null, type: 'motto', origin: 'motto', mottoId: 'm1' };

function signIn() {
  persistAuth({
    accessToken: 'A',
    refreshToken: 'R',
    userEmail: 'a@example.com',
    userId: 7,
    hasPassword: true,
    userPhone: null,
  });
}

const answer = (a: FakeAnswer) => (): FakeAnswer => a;

describe('loadTodayQuote', () => {
  it.each<[string, FakeAnswer, FakeAnswer | null, object | null, string[]]>([
    [
      'a library quote with another one to offer',
      { json: LIBRARY },
      { json: OTHER },
      { quote: LIBRARY, shuffleDisabled: false },
      [TODAY, RANDOM],
    ],
    [
      'a library quote that is the only one',
      { json: LIBRARY },
      { status: 204 },
      { quote: LIBRARY, shuffleDisabled: true },
      [TODAY, RANDOM],
    ],
    ['a motto, without asking for another', { json: MOTTO }, null, { quote: MOTTO, shuffleDisabled: true }, [TODAY]],
    ['a day without a quote', { status: 204 }, null, null, [TODAY]],
    ['a quote without text', { json: { ...LIBRARY, text: '' } }, null, null, [TODAY]],
  ])('%s', async (_, today, random, expected, calls) => {
    signIn();
    const service = installFakeService({
      [TODAY]: answer(today),
      ...(random ? { [RANDOM]: answer(random) } : {}),
    });
    expect(await loadTodayQuote(DATE)).toEqual(expected);
    expect(service.requests.map((r) => `${r.method} ${r.path}`)).toEqual(calls);
    expect(JSON.parse(localStorage.getItem(CACHE_KEY) ?? 'null')).toEqual(expected);

    // a cached entry answers without a request; a missing one asks the service again
    await loadTodayQuote(DATE);
    expect(service.requests.filter((r) => r.path.startsWith('/v1/quotes/today'))).toHaveLength(expected ? 1 : 2);
  });

  it.each<[string, FakeAnswer, FakeAnswer | null, string]>([
    ["today's call failing", { status: 500, json: { error: '服务器忙' } }, null, '加载今日语录失败'],
    ['the shuffle check failing', { json: LIBRARY }, { status: 502 }, '换句失败'],
  ])('passes on %s with its fixed text and caches nothing', async (_, today, random, message) => {
    signIn();
    installFakeService({ [TODAY]: answer(today), ...(random ? { [RANDOM]: answer(random) } : {}) });
    await expect(loadTodayQuote(DATE)).rejects.toThrow(message);
    expect(localStorage.getItem(CACHE_KEY)).toBeNull();
  });

  it.each<[string, string]>([
    ['not JSON', '{"quote":'],
    ['an entry without text', JSON.stringify({ quote: { ...LIBRARY, text: '' }, shuffleDisabled: true })],
  ])('asks the service when the cached entry is %s', async (_, stored) => {
    signIn();
    localStorage.setItem(CACHE_KEY, stored);
    installFakeService({ [TODAY]: answer({ json: MOTTO }) });
    expect(await loadTodayQuote(DATE)).toEqual({ quote: MOTTO, shuffleDisabled: true });
  });
});

describe('ackTodayQuote', () => {
  it.each<[string, object, object]>([
    ['a library quote by its id as text', LIBRARY, { localDate: DATE, quoteId: '17' }],
    ['a motto by its motto id', MOTTO, { localDate: DATE, origin: 'motto', mottoId: 'm1' }],
  ])('acknowledges %s, and leaves the day mark to the caller', async (_, quote, body) => {
    signIn();
    const service = installFakeService({ 'POST /v1/quotes/today/ack': () => ({ status: 204 }) });
    await ackTodayQuote(DATE, quote as typeof LIBRARY);
    expect(JSON.parse(service.to('POST /v1/quotes/today/ack')[0].body!)).toEqual(body);
    expect(isTodayQuoteAcknowledged(DATE)).toBe(false);
  });
});
