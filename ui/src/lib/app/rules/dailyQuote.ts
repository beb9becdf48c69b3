// The daily quote record and how it is shown.

/** A quote of the day, from the service's library or (origin "motto") one of the user's mottos. */
export interface DailyQuote {
  id: string | number;
  text: string;
  author: string | null;
  source: string | null;
  /** "modern" marks a modern saying, whose source is not shown. */
  type: string;
  origin: string;
  mottoId?: string;
}

/** A quote without text counts as no quote. */
export function asQuote(value: unknown): DailyQuote | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const text = (value as { text?: unknown }).text;
  return typeof text === 'string' && text !== '' ? (value as DailyQuote) : null;
}

export const isMottoQuote = (quote: Pick<DailyQuote, 'origin'>) => quote.origin === 'motto';

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/**
 * The line under a quote: "—— author · source", leaving out what is empty, and leaving out the source of a
 * modern saying (the placeholder "现代名句", or a library quote of type "modern"); null with nothing to show.
 */
export function quoteAttribution(quote: Pick<DailyQuote, 'author' | 'source' | 'type' | 'origin'>): string | null {
  const author = trimmed(quote.author);
  let source = trimmed(quote.source);
  if (source === '现代名句' || (!isMottoQuote(quote) && quote.type === 'modern')) source = '';
  const parts = [author, source].filter((part) => part !== '');
  return parts.length === 0 ? null : `—— ${parts.join(' · ')}`;
}
