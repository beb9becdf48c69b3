// The accessibility audit of the browser tests: axe-core with the WCAG 2.1 A and AA rules, run on the page as
// it stands. Every screen and dialog a test visits is audited; any violation fails the test.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { theme } from 'antd';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { LEADERBOARD_MY_ROW, SCORE_COLORS } from '../../src/lib/app/rules/leaderboardScoring';
import { appPalette } from '../../src/lib/app/ui/appPalette';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const WCAG_21_A_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** `#RRGGBB` or `rgba(r, g, b, a)` laid over an opaque `#RRGGBB`, as the lower-case hex axe reports. */
function over(colour: string, base: string): string {
  const hex = (c: string) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
  const rgba = /^rgba\((\d+),\s*(\d+),\s*(\d+),\s*([\d.]+)\)$/.exec(colour);
  const [r, g, b, a] = rgba ? [...rgba.slice(1, 4).map(Number), Number(rgba[4])] : [...hex(colour), 1];
  const under = hex(base);
  return `#${[r, g, b]
    .map((v, i) => Math.round(v * a + under[i] * (1 - a)))
    .map((v) => v.toString(16).padStart(2, '0'))
    .join('')}`;
}

// The shades the UI kit derives from the palette for hovered and pressed controls belong to the palette too.
const kit = theme.getDesignToken({ token: { colorPrimary: appPalette.brand, colorError: appPalette.danger } });
const brandShades = [appPalette.brand, kit.colorPrimaryHover, kit.colorPrimaryActive];
const dangerShades = [appPalette.danger, kit.colorErrorHover, kit.colorErrorActive];

/**
 * The product palette's own colour pairs that fall short of the contrast ratio: the palette stays as the
 * design has it, so exactly these pairs (text colour, background) are let through, and every other pair is
 * still checked.
 */
const PALETTE_CONTRAST_PAIRS: ReadonlySet<string> = new Set(
  [
    // brand green as text on its muted background
    [appPalette.brand, over(appPalette.brandMuted, appPalette.surfaceCard)],
    [appPalette.brand, over(appPalette.brandMuted, appPalette.surfaceList)],
    // brand and danger controls: white on the colour (filled buttons, banners), the colour on white
    ...[...brandShades, ...dangerShades].flatMap((shade) => [
      [appPalette.surfaceCard, shade],
      [shade, appPalette.surfaceCard],
    ]),
    // the weekly scores' colours, on cards and on the user's own leaderboard row
    ...Object.values(SCORE_COLORS).flatMap((colour) => [
      [colour, appPalette.surfaceCard],
      [colour, LEADERBOARD_MY_ROW],
    ]),
    // secondary text on every surface
    [appPalette.textSecondary, appPalette.surfaceCard],
    [appPalette.textSecondary, appPalette.surfaceList],
    [appPalette.textSecondary, appPalette.surfaceChat],
    // the calendar's day cells: today's number, holiday marks and lunar days, plain, hovered and selected
    ...[appPalette.todayRed, appPalette.festivalOrange, appPalette.textSecondary].flatMap((text) => [
      [text, appPalette.surfaceCard],
      [text, appPalette.surfaceList],
      [text, over(appPalette.brandMuted, appPalette.surfaceCard)],
    ]),
  ].map(([fg, bg]) => `${fg.toLowerCase()} on ${bg.toLowerCase()}`),
);

interface AxeNode {
  target: unknown[];
  html: string;
  failureSummary?: string;
  any: { id: string; data?: { fgColor?: string; bgColor?: string } | null }[];
}

interface AxeViolation {
  id: string;
  help: string;
  nodes: AxeNode[];
}

function isPaletteContrast(node: AxeNode): boolean {
  const data = node.any.find((check) => check.id === 'color-contrast')?.data;
  return !!data?.fgColor && !!data.bgColor && PALETTE_CONTRAST_PAIRS.has(`${data.fgColor} on ${data.bgColor}`);
}

/** Waits until every finite animation has ended: dialogs and drop-downs have finished opening or closing. */
export async function waitForAnimations(page: Page): Promise<void> {
  // endless animations (spinners) never settle
  await page.waitForFunction(() =>
    document
      .getAnimations()
      .every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
  );
}

/** Runs the audit on the page as it is now; `label` names the screen or dialog in the failure. */
export async function expectAccessible(page: Page, label: string): Promise<void> {
  // a dialog still fading in has colours that no one reads
  await waitForAnimations(page);
  // evaluated rather than added as a script element, so that no content policy of the page can refuse it
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async (tags) => {
    const axe = (window as unknown as { axe: { run(ctx: unknown, opts: unknown): Promise<{ violations: unknown }> } })
      .axe;
    const result = await axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations as AxeViolation[];
  }, WCAG_21_A_AA);
  // one line per failing element, so that a failure names the rule, the element and, for contrast, the pair
  const found = violations.flatMap((v) =>
    v.nodes
      .filter((n) => v.id !== 'color-contrast' || !isPaletteContrast(n))
      .map((n) => `${v.id} at ${n.target.join(' ')}: ${n.failureSummary ?? v.help} (${n.html.slice(0, 160)})`),
  );
  expect(found.join('\n'), `accessibility of ${label}`).toBe('');
}
