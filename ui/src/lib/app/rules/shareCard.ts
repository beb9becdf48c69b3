// The share card's choices: canvas sizes, fonts, colours and the measures that follow from them.

export type CanvasChoice = '9:16' | '3:4' | '1:1' | '16:9' | 'custom';
export interface CanvasSize {
  width: number;
  height: number;
}

export const CANVAS_CHOICES: { id: CanvasChoice; label: string; size: CanvasSize }[] = [
  { id: '9:16', label: '9:16', size: { width: 360, height: 640 } },
  { id: '3:4', label: '3:4', size: { width: 360, height: 480 } },
  { id: '1:1', label: '1:1', size: { width: 360, height: 360 } },
  { id: '16:9', label: '16:9', size: { width: 640, height: 360 } },
  { id: 'custom', label: '自定义', size: { width: 360, height: 640 } },
];

export const CUSTOM_WIDTH = { min: 240, max: 720 };
export const CUSTOM_HEIGHT = { min: 240, max: 1280 };
export const FONT_SIZE = { min: 12, max: 48 };

export type FontId = 'kaiti' | 'songti' | 'heiti' | 'yahei' | 'fangsong';
export const SHARE_FONTS: { id: FontId; label: string; family: string }[] = [
  { id: 'kaiti', label: '楷体', family: '"KaiTi", "STKaiti", "华文楷体", serif' },
  { id: 'songti', label: '宋体', family: '"SimSun", "Songti SC", "STSong", "华文宋体", serif' },
  { id: 'heiti', label: '黑体', family: '"SimHei", "Heiti SC", "STHeiti", "华文黑体", sans-serif' },
  { id: 'yahei', label: '微软雅黑', family: '"Microsoft YaHei", "微软雅黑", "PingFang SC", sans-serif' },
  { id: 'fangsong', label: '仿宋', family: '"FangSong", "STFangsong", "华文仿宋", serif' },
];

export const CARD_BACKGROUND = '#F5F0E8';
export const DEFAULT_TEXT_COLOR = '#000000';
export const CARD_LINE_HEIGHT = 1.85;
/** The PNG is drawn at this many pixels per card pixel. */
export const SHARE_PIXEL_RATIO = 3;

/** Rounds a typed number and keeps it within the range; a non-number gives the lower bound. */
export function clampRounded(value: number, range: { min: number; max: number }): number {
  if (!Number.isFinite(value)) return range.min;
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

export function clampCustomSize(size: CanvasSize): CanvasSize {
  return { width: clampRounded(size.width, CUSTOM_WIDTH), height: clampRounded(size.height, CUSTOM_HEIGHT) };
}

export function cardPadding(size: CanvasSize): number {
  return Math.round(Math.min(48, Math.max(24, Math.min(size.width, size.height) / 9)));
}

export function defaultFontSize(size: CanvasSize): number {
  return clampRounded(Math.min(22, Math.max(16, Math.min(size.width, size.height) / 18)), FONT_SIZE);
}

/** Six hex digits with or without "#", as "#RRGGBB" in upper case; null for anything else. */
export function parseHexColor(text: string): string | null {
  const match = /^#?([0-9a-fA-F]{6})$/.exec(text.trim());
  return match ? `#${match[1].toUpperCase()}` : null;
}

/** The text on the card: the plain body, or "（无内容）" when it is blank. */
export function cardText(bodyPlain: string | null | undefined): string {
  return bodyPlain && bodyPlain.trim() !== '' ? bodyPlain : '（无内容）';
}

/** "思考-YYYYMMDD.png" with the thought's local creation date. */
export function shareFileName(createdAt: string): string {
  const date = new Date(createdAt);
  const day = Number.isNaN(date.getTime()) ? new Date() : date;
  const pad = (n: number) => String(n).padStart(2, '0');
  return `思考-${day.getFullYear()}${pad(day.getMonth() + 1)}${pad(day.getDate())}.png`;
}
