// The share card: the thought's plain text on a paper-coloured card, rendered to a PNG at three times its size
// and downloaded. Its own chunk, with the renderer, loaded when the first card is shared.
import { Button, Input, InputNumber, Modal, Popover, Select, Spin } from 'antd';
import { toPng } from 'html-to-image';
import { useEffect, useRef, useState } from 'react';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import {
  CANVAS_CHOICES,
  CARD_BACKGROUND,
  CARD_LINE_HEIGHT,
  cardPadding,
  cardText,
  clampCustomSize,
  clampRounded,
  CUSTOM_HEIGHT,
  CUSTOM_WIDTH,
  DEFAULT_TEXT_COLOR,
  defaultFontSize,
  FONT_SIZE,
  parseHexColor,
  SHARE_FONTS,
  SHARE_PIXEL_RATIO,
  shareFileName,
  type CanvasChoice,
  type CanvasSize,
  type FontId,
} from '../../lib/app/rules/shareCard';

const DEFAULT_SIZE = CANVAS_CHOICES[0].size;
const DEFAULT_FONT_SIZE = defaultFontSize(DEFAULT_SIZE);
const PREVIEW = { width: 360, height: 496 };

/** Fonts ready (and a little more for the platform to lay them out), then two frames, so the card is painted. */
async function settleLayout(): Promise<void> {
  if (document.fonts?.ready) {
    await document.fonts.ready;
    await new Promise((r) => setTimeout(r, 150));
  }
  for (let i = 0; i < 2; i += 1) await new Promise((r) => requestAnimationFrame(() => r(null)));
}

function CanvasOutline({ size }: { size: CanvasSize }) {
  const scale = 18 / Math.max(size.width, size.height);
  return (
    <span
      className="share-canvas-outline"
      style={{ width: Math.round(size.width * scale), height: Math.round(size.height * scale) }}
      aria-hidden
    />
  );
}

export default function ShareDialog({ thought, onClose }: { thought: ThoughtDto; onClose: () => void }) {
  const [choice, setChoice] = useState<CanvasChoice>('9:16');
  const [custom, setCustom] = useState<CanvasSize>(DEFAULT_SIZE);
  const [fontSize, setFontSize] = useState(DEFAULT_FONT_SIZE);
  const [appliedFontSize, setAppliedFontSize] = useState(DEFAULT_FONT_SIZE);
  const [color, setColor] = useState(DEFAULT_TEXT_COLOR);
  const [appliedColor, setAppliedColor] = useState(DEFAULT_TEXT_COLOR);
  const [colorText, setColorText] = useState(DEFAULT_TEXT_COLOR);
  const [font, setFont] = useState<FontId>('kaiti');
  const [image, setImage] = useState<string | null>(null);
  const [rendering, setRendering] = useState(false);
  const [failed, setFailed] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  const renderRun = useRef(0);

  const size = choice === 'custom' ? custom : CANVAS_CHOICES.find((c) => c.id === choice)!.size;
  const family = SHARE_FONTS.find((f) => f.id === font)!.family;

  // the font size on the card follows the field once typing pauses
  useEffect(() => {
    const timer = setTimeout(() => setAppliedFontSize(fontSize), 450);
    return () => clearTimeout(timer);
  }, [fontSize]);

  useEffect(() => {
    const run = ++renderRun.current;
    setRendering(true);
    setFailed(false);
    (async () => {
      await settleLayout();
      if (run !== renderRun.current || !card.current) return;
      const png = await toPng(card.current, {
        pixelRatio: SHARE_PIXEL_RATIO,
        backgroundColor: CARD_BACKGROUND,
        cacheBust: true,
        width: size.width,
        height: size.height,
      });
      if (run !== renderRun.current) return;
      setImage(png);
      setRendering(false);
    })().catch(() => {
      if (run !== renderRun.current) return;
      setFailed(true);
      setRendering(false);
    });
  }, [thought, size.width, size.height, appliedFontSize, appliedColor, family]);

  const download = () => {
    if (!image) return;
    const link = document.createElement('a');
    link.href = image;
    link.download = shareFileName(thought.createdAt);
    document.body.appendChild(link);
    link.click();
    link.remove();
  };

  const applyColorText = (text: string) => {
    setColorText(text);
    const parsed = parseHexColor(text);
    if (parsed) setColor(parsed);
  };

  const previewScale = Math.min(PREVIEW.width / size.width, PREVIEW.height / size.height, 1);
  const padding = cardPadding(size);

  return (
    <Modal open title="分享" width={820} centered footer={null} onCancel={onClose} destroyOnHidden>
      <div className="share-layout">
        <div className="share-settings">
          <div className="share-section-title">画布尺寸</div>
          <div className="share-canvas-choices" role="radiogroup" aria-label="画布尺寸">
            {CANVAS_CHOICES.map((c) => {
              const shown = c.id === 'custom' ? custom : c.size;
              return (
                <button
                  key={c.id}
                  type="button"
                  role="radio"
                  aria-checked={choice === c.id}
                  className={choice === c.id ? 'share-canvas-choice is-selected' : 'share-canvas-choice'}
                  onClick={() => setChoice(c.id)}
                >
                  <CanvasOutline size={shown} />
                  <span>{c.label}</span>
                  {(c.id !== 'custom' || choice === 'custom') && (
                    <span className="share-canvas-size">
                      {shown.width}×{shown.height}
                    </span>
                  )}
                </button>
              );
            })}
          </div>
          {choice === 'custom' && (
            <div className="share-custom-size">
              <label>
                宽度
                <InputNumber
                  aria-label="宽度"
                  min={CUSTOM_WIDTH.min}
                  max={CUSTOM_WIDTH.max}
                  value={custom.width}
                  onChange={(v) => v !== null && setCustom((s) => clampCustomSize({ ...s, width: Number(v) }))}
                />
              </label>
              <label>
                高度
                <InputNumber
                  aria-label="高度"
                  min={CUSTOM_HEIGHT.min}
                  max={CUSTOM_HEIGHT.max}
                  value={custom.height}
                  onChange={(v) => v !== null && setCustom((s) => clampCustomSize({ ...s, height: Number(v) }))}
                />
              </label>
            </div>
          )}
          <div className="share-section-title">字体设置</div>
          <label className="share-field">
            <span>大小</span>
            <InputNumber
              aria-label="大小"
              min={FONT_SIZE.min}
              max={FONT_SIZE.max}
              value={fontSize}
              onChange={(v) => v !== null && setFontSize(clampRounded(Number(v), FONT_SIZE))}
            />
          </label>
          <div className="share-field">
            <span>颜色</span>
            <Popover
              trigger="click"
              placement="bottomLeft"
              onOpenChange={(open) => {
                // the card follows the colour once the panel closes, not on every drag of the picker
                if (!open) setAppliedColor(color);
              }}
              content={
                <div className="share-color-panel">
                  <input
                    type="color"
                    aria-label="选择颜色"
                    className="share-color-input"
                    value={color.toLowerCase()}
                    onChange={(e) => applyColorText(e.target.value)}
                  />
                  <Input
                    aria-label="颜色值"
                    placeholder="#000000"
                    value={colorText}
                    onChange={(e) => applyColorText(e.target.value)}
                  />
                </div>
              }
            >
              <Button aria-label={`颜色 ${color}`} className="share-color-button">
                <span className="share-color-swatch" style={{ background: color }} />
                {color}
              </Button>
            </Popover>
          </div>
          <label className="share-field">
            <span>字体</span>
            <Select
              aria-label="字体"
              value={font}
              onChange={setFont}
              options={SHARE_FONTS.map((f) => ({
                value: f.id,
                label: <span style={{ fontFamily: f.family }}>{f.label}</span>,
              }))}
            />
          </label>
          <div className="share-export-size">
            导出 {size.width} × {size.height} px
          </div>
        </div>
        <div className="share-preview">
          <div className="share-preview-box" style={{ width: PREVIEW.width, height: PREVIEW.height }}>
            {image && (
              <img
                src={image}
                alt="分享卡片预览"
                className={rendering ? 'share-preview-image is-stale' : 'share-preview-image'}
                style={{ width: size.width * previewScale, height: size.height * previewScale }}
              />
            )}
            {rendering && (
              <div className="share-preview-busy">
                <Spin />
                <span>生成中…</span>
              </div>
            )}
            {failed && !rendering && (
              <div className={image ? 'share-preview-failed is-bottom' : 'share-preview-failed'} role="alert">
                生成失败，请重试
              </div>
            )}
          </div>
          <Button type="primary" disabled={!image || rendering} onClick={download}>
            下载
          </Button>
        </div>
      </div>
      {/* laid out at its real size out of sight, where the renderer reads it */}
      <div className="share-card-stage" aria-hidden>
        <div
          ref={card}
          className="share-card"
          data-testid="share-card"
          style={{
            width: size.width,
            height: size.height,
            padding,
            background: CARD_BACKGROUND,
            lineHeight: CARD_LINE_HEIGHT,
            fontFamily: family,
            fontSize: appliedFontSize,
            color: appliedColor,
          }}
        >
          <div className="share-card-text">{cardText(thought.bodyPlain)}</div>
        </div>
      </div>
    </Modal>
  );
}
