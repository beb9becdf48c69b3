// Colours of categories: the fixed palette, the colour any category name gets, and the colour proposed for
// a new category.

export const CATEGORY_PALETTE = [
  '#576B95',
  '#FA5151',
  '#FFC300',
  '#10AEFF',
  '#9C27B0',
  '#FF9800',
  '#00BCD4',
  '#E91E63',
  '#4CAF50',
  '#795548',
  '#607D8B',
  '#FF5722',
  '#3F51B5',
  '#009688',
] as const;

/** The colour of a task without category. */
export const UNNAMED_CATEGORY_COLOR = CATEGORY_PALETTE[0];

/** Names that match no category hash onto the first seven palette colours. */
const HASH_COLORS = 7;

const COLOR_PATTERN = /^#[0-9A-Fa-f]{6}$/;

export interface CategoryDto {
  id: string;
  name: string;
  color?: string | null;
}

export function isValidCategoryColor(color: unknown): color is string {
  return typeof color === 'string' && COLOR_PATTERN.test(color);
}

/** A fixed colour for a name, the same in every run: a weighted sum of its UTF-16 code units, modulo 7. */
export function hashCategoryColor(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (h + name.charCodeAt(i) * (i + 1)) % HASH_COLORS;
  return CATEGORY_PALETTE[h];
}

/**
 * The colour shown for a category name: the colour of the category with exactly that (trimmed) name when it
 * has one, else the name's hash colour, so names of deleted or renamed categories keep a stable colour.
 */
export function categoryColor(name: string | null | undefined, categories: readonly CategoryDto[]): string {
  const trimmed = (name ?? '').trim();
  if (trimmed === '') return UNNAMED_CATEGORY_COLOR;
  const color = categories.find((c) => c.name === trimmed)?.color;
  return color ? color : hashCategoryColor(trimmed);
}

/**
 * A colour typed by hand: the trimmed text with "#" put in front when missing, taken when it is six hex
 * digits (stored upper-case); null when it is anything else.
 */
export function parseTypedCategoryColor(text: string): string | null {
  const trimmed = text.trim();
  const withHash = trimmed.startsWith('#') ? trimmed : `#${trimmed}`;
  return isValidCategoryColor(withHash) ? withHash.toUpperCase() : null;
}

function rgb(color: string): [number, number, number] {
  const n = Number.parseInt(color.slice(1), 16);
  return [(n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff];
}

function distance(a: string, b: string): number {
  const [r1, g1, b1] = rgb(a);
  const [r2, g2, b2] = rgb(b);
  return Math.hypot(r1 - r2, g1 - g2, b1 - b2);
}

/**
 * The colour for a new category: a valid custom colour upper-cased; else the first palette colour nobody
 * uses; else the palette colour farthest from every used colour (the earlier one on a tie).
 * Throws "颜色格式无效" for a custom colour that is not #RRGGBB.
 */
export function pickCategoryColor(used: readonly (string | null | undefined)[], custom?: string | null): string {
  if (custom) {
    if (!isValidCategoryColor(custom)) throw new Error('颜色格式无效');
    return custom.toUpperCase();
  }
  const usedColors = used.filter(isValidCategoryColor).map((c) => c.toUpperCase());
  const free = CATEGORY_PALETTE.find((c) => !usedColors.includes(c));
  if (free) return free;
  let best: string = CATEGORY_PALETTE[0];
  let bestDistance = -1;
  for (const candidate of CATEGORY_PALETTE) {
    const nearest = Math.min(...usedColors.map((u) => distance(candidate, u)));
    if (nearest > bestDistance) {
      best = candidate;
      bestDistance = nearest;
    }
  }
  return best;
}
