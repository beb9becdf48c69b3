// The last nine weeks of writing, one cell a day; a click filters the list to that day.
import { Tooltip } from 'antd';
import { useMemo } from 'react';
import type { ThoughtStatsDto } from '../../lib/app/api/thoughtsApi';
import {
  HEATMAP_COLUMNS,
  HEATMAP_WEEKDAY_LABELS,
  heatmapLayout,
  heatmapShade,
} from '../../lib/app/rules/thoughtHeatmap';

const CELL = 22;
const GAP = 4;

const LONG_DATE = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: 'long',
  day: 'numeric',
  weekday: 'short',
});

function tooltipText(date: string, count: number): string {
  const [y, m, d] = date.split('-').map(Number);
  const text = LONG_DATE.format(new Date(y, m - 1, d));
  return count > 0 ? `${text} · ${count} 条思考` : text;
}

export function ThoughtHeatmap({
  stats,
  selectedDate,
  onSelect,
}: {
  stats: ThoughtStatsDto;
  selectedDate: string | null;
  onSelect: (date: string | null) => void;
}) {
  // the grid is laid out once per answer; a screen left open past midnight keeps the day it opened on
  const layout = useMemo(() => heatmapLayout(new Date(), stats.heatmap ?? []), [stats]);
  const track = (n: number) => `repeat(${n}, ${CELL}px)`;
  return (
    <div className="thought-heatmap">
      <div className="thought-heatmap-months" style={{ gridTemplateColumns: track(HEATMAP_COLUMNS), gap: GAP }}>
        {layout.monthLabels.map((m) => (
          <span key={m.column} style={{ gridColumn: m.column + 1 }}>
            {m.label}
          </span>
        ))}
      </div>
      <div className="thought-heatmap-body">
        <div className="thought-heatmap-weekdays" style={{ gridTemplateRows: track(7), rowGap: GAP }}>
          {HEATMAP_WEEKDAY_LABELS.map((w) => (
            <span key={w.row} style={{ gridRow: w.row + 1 }}>
              {w.label}
            </span>
          ))}
        </div>
        <div
          className="thought-heatmap-grid"
          role="group"
          aria-label="思考热力图"
          style={{ gridTemplateColumns: track(HEATMAP_COLUMNS), gridTemplateRows: track(7), gap: GAP }}
        >
          {layout.cells.map((cell) => {
            const shade = heatmapShade(cell.count);
            const selected = cell.date === selectedDate;
            return (
              <Tooltip key={cell.date} title={tooltipText(cell.date, cell.count)} mouseEnterDelay={0.45}>
                <button
                  type="button"
                  className={selected ? 'thought-heatmap-cell is-selected' : 'thought-heatmap-cell'}
                  data-date={cell.date}
                  data-count={cell.count}
                  aria-label={tooltipText(cell.date, cell.count)}
                  aria-pressed={selected}
                  style={{
                    gridColumn: cell.column + 1,
                    gridRow: cell.row + 1,
                    background: shade === 0 ? undefined : `rgba(7, 193, 96, ${shade})`,
                  }}
                  onClick={() => onSelect(selected ? null : cell.date)}
                />
              </Tooltip>
            );
          })}
        </div>
      </div>
    </div>
  );
}
