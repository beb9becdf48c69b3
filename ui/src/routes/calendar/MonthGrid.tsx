// One month as a Sunday-first grid of day buttons. Each day shows its number, its holiday mark or lunar day,
// and a dot when open tasks are due on it. The arrow keys move the selection by a day or a week, across
// month ends; only one day is in the tab order. The day's button covers its cell with the date as its name,
// and what the cell shows lies under it, so that the name a screen reader hears is the visible label's date.
import { useEffect, useMemo, useRef, type KeyboardEvent } from 'react';
import { calendarDayNote } from '../../lib/app/rules/chineseCalendar';
import { dayCellLabel, isSameLocalDay, monthGridCells, WEEKDAY_HEADERS } from '../../lib/app/rules/monthGrid';
import { localMidnight, localYmd } from '../../lib/app/rules/taskRules';

interface MonthGridProps {
  /** The first day of the shown month. */
  month: Date;
  selected: Date;
  today: Date;
  /** Local dates (YYYY-MM-DD) with open tasks due. */
  dueDays: ReadonlySet<string>;
  onSelect: (day: Date) => void;
}

const ARROW_STEPS: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

export function MonthGrid({ month, selected, today, dueDays, onSelect }: MonthGridProps) {
  const monthKey = month.getTime();
  // a lunar conversion takes a fraction of a millisecond: convert once per shown month, not on every click
  const cells = useMemo(
    () => monthGridCells(new Date(monthKey)).map((day) => (day ? { day, note: calendarDayNote(day) } : null)),
    [monthKey],
  );
  const gridRef = useRef<HTMLDivElement>(null);
  // set by the arrow keys, so that focus follows the selection into a month that is not drawn yet
  const focusAfterRender = useRef<string | null>(null);

  useEffect(() => {
    const ymd = focusAfterRender.current;
    if (ymd === null) return;
    focusAfterRender.current = null;
    gridRef.current?.querySelector<HTMLButtonElement>(`[data-day="${ymd}"] button`)?.focus();
  });

  const selectedShown = selected.getFullYear() === month.getFullYear() && selected.getMonth() === month.getMonth();
  const tabStop = selectedShown ? selected : month;

  const onKeyDown = (event: KeyboardEvent, day: Date) => {
    const step = ARROW_STEPS[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const next = localMidnight(day, step);
    focusAfterRender.current = localYmd(next);
    onSelect(next);
  };

  return (
    <div className="calendar-grid" ref={gridRef}>
      {WEEKDAY_HEADERS.map((name) => (
        <div key={name} className="calendar-weekday">
          {name}
        </div>
      ))}
      {cells.map((cell, index) => {
        if (cell === null) return <div key={`empty-${index}`} className="calendar-cell-empty" />;
        const { day, note } = cell;
        const ymd = localYmd(day);
        const isToday = isSameLocalDay(day, today);
        const isSelected = isSameLocalDay(day, selected);
        const className = [
          'calendar-day',
          isSelected ? 'calendar-day-selected' : '',
          isToday ? 'calendar-day-today' : '',
        ]
          .filter(Boolean)
          .join(' ');
        const noteClass = note
          ? `calendar-day-note calendar-day-note-${note.tone}${note.semibold ? ' calendar-day-note-strong' : ''}`
          : 'calendar-day-note';
        return (
          <div key={ymd} className={className} data-day={ymd}>
            <button
              type="button"
              className="calendar-day-button"
              aria-label={dayCellLabel(day, today)}
              aria-pressed={isSelected}
              tabIndex={isSameLocalDay(day, tabStop) ? 0 : -1}
              onClick={() => onSelect(day)}
              onKeyDown={(event) => onKeyDown(event, day)}
            />
            <span className="calendar-day-number" aria-hidden="true">
              {day.getDate()}
            </span>
            <span className={noteClass} aria-hidden="true">
              {note?.text ?? ''}
            </span>
            <span className={dueDays.has(ymd) ? 'calendar-day-dot calendar-day-dot-on' : 'calendar-day-dot'} />
          </div>
        );
      })}
    </div>
  );
}
