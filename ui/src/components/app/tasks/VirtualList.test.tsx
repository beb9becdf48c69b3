import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { VirtualList, WINDOWED_FROM } from './VirtualList';

const ITEM_HEIGHT = 50;
const VIEW_HEIGHT = 400;

// jsdom lays nothing out: every element is ITEM_HEIGHT tall, and the scroller shows VIEW_HEIGHT of a long content
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(ITEM_HEIGHT);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'scroller' ? VIEW_HEIGHT : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockReturnValue(1_000_000);
  // the list's top moves up as the scroller scrolls
  // a list inside an element with data-offset starts that far down the scroller's content
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const offset = Number(this.closest<HTMLElement>('[data-offset]')?.dataset.offset ?? 0);
    const top =
      this.dataset.testid === 'scroller'
        ? 0
        : offset - (document.querySelector<HTMLElement>('[data-testid="scroller"]')?.scrollTop ?? 0);
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) };
  });
});

function Items({ name, count }: { name: string; count: number }) {
  const items = Array.from({ length: count }, (_, i) => `${name} ${i}`);
  return (
    <VirtualList
      className="list"
      items={items}
      itemKey={(item) => item}
      renderItem={(item) => <button type="button">{item}</button>}
      estimateSize={ITEM_HEIGHT}
      gap={0}
    />
  );
}

function List({ count }: { count: number }) {
  return (
    <div data-testid="scroller" className="app-scroll-region">
      <Items name="item" count={count} />
    </div>
  );
}

const drawn = () => screen.queryAllByRole('button').map((b) => b.textContent);

// the virtualiser applies what it reads on the next animation frame
const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(resolve)));

async function renderList(count: number) {
  render(<List count={count} />);
  // a long list draws its rows once the virtualiser's code has loaded
  if (count >= WINDOWED_FROM) await waitFor(() => expect(document.querySelector('[data-index]')).not.toBeNull());
  await nextFrame();
}

async function scrollTo(top: number) {
  const scroller = screen.getByTestId('scroller');
  Object.defineProperty(scroller, 'scrollTop', { configurable: true, value: top });
  fireEvent.scroll(scroller);
  await nextFrame();
}

describe('VirtualList', () => {
  it('draws a short list whole', async () => {
    await renderList(WINDOWED_FROM - 1);
    expect(drawn()).toHaveLength(WINDOWED_FROM - 1);
  });

  it('draws only the rows around the visible part of a long list, following the scroll', async () => {
    await renderList(10_000);
    expect(drawn()).toContain('item 0');
    expect(drawn().length).toBeLessThan(30);
    await scrollTo(5000 * ITEM_HEIGHT);
    expect(drawn()).toContain('item 5000');
    expect(drawn()).not.toContain('item 0');
    expect(drawn().length).toBeLessThan(30);
  });

  it('keeps the focused row drawn and focused while it is scrolled out of view', async () => {
    await renderList(1000);
    const first = screen.getByRole('button', { name: 'item 2' });
    act(() => first.focus());
    await scrollTo(500 * ITEM_HEIGHT);
    expect(drawn()).toContain('item 500');
    expect(document.activeElement).toBe(first);
    expect(first.isConnected).toBe(true);
    // once the focus leaves the list the row may go
    act(() => first.blur());
    await scrollTo(501 * ITEM_HEIGHT);
    expect(drawn()).not.toContain('item 2');
  });

  it('draws nothing of a long list that lies wholly outside the view until it is scrolled to', async () => {
    render(
      <div data-testid="scroller" className="app-scroll-region">
        <Items name="first" count={1000} />
        <div data-offset={100_000}>
          <Items name="second" count={1000} />
        </div>
      </div>,
    );
    await waitFor(() => expect(drawn()).toContain('first 0'));
    await nextFrame();
    expect(drawn().filter((name) => name?.startsWith('second'))).toEqual([]);
    await scrollTo(100_000);
    expect(drawn()).toContain('second 0');
    expect(drawn().filter((name) => name?.startsWith('first'))).toEqual([]);
  });
});
