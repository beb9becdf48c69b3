import { describe, expect, it } from 'vitest';
import { getTzOffsetMinutes } from './localTime';

describe('getTzOffsetMinutes', () => {
  // the suite runs once in UTC+8 and once on the US Pacific clock (UTC-8 in winter, UTC-7 in summer)
  const expected: Record<string, [number, number]> = {
    'Asia/Shanghai': [480, 480],
    'America/Los_Angeles': [-480, -420],
  };

  it('is minutes east of UTC, following daylight saving', () => {
    const zone = process.env.TZ ?? '';
    if (!(zone in expected)) return;
    const [winter, summer] = expected[zone];
    expect(getTzOffsetMinutes(new Date('2024-01-15T12:00:00Z'))).toBe(winter);
    expect(getTzOffsetMinutes(new Date('2024-07-15T12:00:00Z'))).toBe(summer);
  });
});
