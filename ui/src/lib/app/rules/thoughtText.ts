// Texts derived from a thought: the plain text the editor checks before saving, and a tag's label.

/**
 * The body's visible text as the editor judges it: line breaks and paragraph ends become newlines, other tags
 * go, `&nbsp;` is a space, whitespace ending in a newline is one newline, at most two newlines in a row, trimmed.
 */
export function plainTextFromHtml(html: string): string {
  return html
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/p\s*>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/gi, ' ')
    .replace(/\s*\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** The emoji, a space and the name; the name alone without an emoji. */
export function thoughtTagLabel(tag: { name: string; emoji: string | null }): string {
  return typeof tag.emoji === 'string' && tag.emoji !== '' ? `${tag.emoji} ${tag.name}` : tag.name;
}
