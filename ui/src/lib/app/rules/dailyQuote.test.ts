import { describe, expect, it } from 'vitest';
import { quoteAttribution, type DailyQuote } from './dailyQuote';

type Shown = Pick<DailyQuote, 'author' | 'source' | 'type' | 'origin'>;
const library = (author: string | null, source: string | null, type = 'classical'): Shown => ({
  author,
  source,
  type,
  origin: 'library',
});
const motto = (author: string | null, source: string | null, type = 'modern'): Shown => ({
  author,
  source,
  type,
  origin: 'motto',
});

describe('quoteAttribution', () => {
  it.each<[string, Shown, string | null]>([
    ['author and source', library('王阳明', '传习录'), '—— 王阳明 · 传习录'],
    ['trimmed parts', library('  王阳明 ', ' 传习录  '), '—— 王阳明 · 传习录'],
    ['the placeholder source dropped', library('鲁迅', '现代名句'), '—— 鲁迅'],
    ['the source of a modern library saying dropped', library('鲁迅', '呐喊', 'modern'), '—— 鲁迅'],
    ['a motto of type modern keeps its note', motto('我', '日记'), '—— 我 · 日记'],
    ['a motto drops the placeholder source too', motto('我', '现代名句'), '—— 我'],
    ['only a source', library(null, '论语'), '—— 论语'],
    ['blank author, no source', library('   ', null), null],
    ['neither', motto(null, null), null],
    ['a modern saying without author', library(null, '呐喊', 'modern'), null],
  ])('%s', (_, quote, expected) => {
    expect(quoteAttribution(quote)).toBe(expected);
  });
});
