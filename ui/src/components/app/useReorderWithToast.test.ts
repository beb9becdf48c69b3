import { renderHook } from '@testing-library/react';
import type { MessageInstance } from 'antd/es/message/interface';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppRequestError, AppSessionExpiredError } from '../../lib/app/api/apiErrors';
import { bindAppMessage } from '../../lib/app/ui/appMessage';
import { useReorderWithToast } from './useReorderWithToast';

afterEach(() => bindAppMessage(null));

describe('useReorderWithToast', () => {
  it.each<[string, Error, string[]]>([
    ['a refusal shows the toast', new AppRequestError('排序座右铭失败 (500)', 500), ['排序失败，请稍后重试']],
    ['an ended session shows nothing', new AppSessionExpiredError(), []],
  ])('%s and still rejects, so the list puts itself back', async (_, failure, toasts) => {
    const error = vi.fn();
    bindAppMessage({ error } as unknown as MessageInstance);
    const { result } = renderHook(() => useReorderWithToast(() => Promise.reject(failure)));
    await expect(result.current(['b', 'a'])).rejects.toBe(failure);
    expect(error.mock.calls.map((call) => call[0])).toEqual(toasts);
  });
});
