import { render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { describe, expect, it } from 'vitest';
import { deferred } from '../testing/fakeFetch';
import { screenCode } from './screenCode';

const Page = () => <p>the screen</p>;

function drawn(code: ReturnType<typeof screenCode>) {
  return render(
    <Suspense fallback={<p>loading</p>}>
      <code.Screen />
    </Suspense>,
  );
}

describe('a screen fetched on demand', () => {
  it('draws at once, without the loading indicator, when its code was fetched ahead', async () => {
    const code = screenCode(() => Promise.resolve({ default: Page }));
    code.preload();
    // the fetch has settled
    await Promise.resolve();
    await Promise.resolve();
    drawn(code);
    expect(screen.getByText('the screen')).toBeTruthy();
    expect(screen.queryByText('loading')).toBeNull();
  });

  it('shows the loading indicator until its code arrives, fetching it once', async () => {
    const module = deferred<{ default: typeof Page }>();
    let fetches = 0;
    const code = screenCode(() => {
      fetches++;
      return module.promise;
    });
    code.preload();
    drawn(code);
    expect(screen.getByText('loading')).toBeTruthy();
    module.resolve({ default: Page });
    expect(await screen.findByText('the screen')).toBeTruthy();
    expect(fetches).toBe(1);
  });

  it('fetches again when the draw comes after a fetch ahead that failed', async () => {
    let fetches = 0;
    const code = screenCode(() =>
      ++fetches === 1 ? Promise.reject(new Error('offline')) : Promise.resolve({ default: Page }),
    );
    code.preload();
    await Promise.resolve();
    await Promise.resolve();
    drawn(code);
    expect(await screen.findByText('the screen')).toBeTruthy();
    expect(fetches).toBe(2);
  });
});
