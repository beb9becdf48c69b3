/** The colours every screen shares; the same values are exposed to style sheets as `--app-*` properties. */
export const appPalette = {
  brand: '#07C160',
  brandPressed: '#06AD56',
  brandMuted: 'rgba(7, 193, 96, 0.14)',
  bubbleUser: '#95EC69',
  bubbleUserText: '#000000',
  bubbleAssistant: '#FFFFFF',
  surfaceChat: '#F7F7F7',
  surfaceList: '#F5F5F5',
  surfaceCard: '#FFFFFF',
  textPrimary: '#191919',
  textSecondary: '#888888',
  separator: '#E5E5E5',
  danger: '#FA5151',
  todayRed: '#FF3B30',
  festivalOrange: '#FF9800',
  categoryFallback: '#576B95',
} as const;

export type AppPaletteName = keyof typeof appPalette;

/** `brandPressed` → `--app-brand-pressed`. */
export function paletteCssVariable(name: AppPaletteName): string {
  return `--app-${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
}

/** The palette as one block of CSS custom properties for the document root. */
export function paletteCssText(): string {
  const lines = (Object.keys(appPalette) as AppPaletteName[]).map(
    (name) => `  ${paletteCssVariable(name)}: ${appPalette[name]};`,
  );
  return `:root {\n${lines.join('\n')}\n}`;
}
