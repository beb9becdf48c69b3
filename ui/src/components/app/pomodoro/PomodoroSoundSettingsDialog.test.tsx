import { fireEvent, render as renderBare, screen } from '@testing-library/react';
import { ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { PREF_POMODORO_SOUND_ENABLED, PREF_POMODORO_SOUND_ID } from '../../../lib/app/pomodoro/pomodoroSounds';
import { fakeAudio } from '../../../testing/fakeAudio';
import { PomodoroSoundSettingsDialog } from './PomodoroSoundSettingsDialog';

// as in the app: button texts exactly as written, no space between two characters
const render = (ui: ReactElement) =>
  renderBare(<ConfigProvider button={{ autoInsertSpace: false }}>{ui}</ConfigProvider>);

const row = (label: string) => screen.getByRole('radio', { name: new RegExp(`^${label}`) }) as HTMLButtonElement;
const soundSwitch = () => screen.getByRole('switch', { name: '播放提示音' });

describe('the completion sound dialog', () => {
  it('shows the stored choice and saves each change at once, previewing it', async () => {
    const played = fakeAudio();
    localStorage.setItem(PREF_POMODORO_SOUND_ID, '3');
    const onClose = vi.fn();
    render(<PomodoroSoundSettingsDialog open onClose={onClose} />);
    expect(await screen.findByText('番茄钟倒计时结束时播放')).toBeTruthy();
    expect(soundSwitch().getAttribute('aria-checked')).toBe('true');
    expect(row('轻柔').textContent).toBe('轻柔✓');
    expect(row('长铃').getAttribute('aria-checked')).toBe('false');

    fireEvent.click(row('短叮'));
    expect(localStorage.getItem(PREF_POMODORO_SOUND_ID)).toBe('5');
    expect(row('短叮').textContent).toBe('短叮✓');
    expect(played).toEqual(['/sounds/complete-5.mp3']);

    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('switching off plays nothing and disables the styles; switching on previews the chosen sound', async () => {
    const played = fakeAudio();
    render(<PomodoroSoundSettingsDialog open onClose={() => {}} />);
    fireEvent.click(await screen.findByRole('switch', { name: '播放提示音' }));
    expect(localStorage.getItem(PREF_POMODORO_SOUND_ENABLED)).toBe('0');
    expect(row('短叮').disabled).toBe(true);
    fireEvent.click(row('短叮'));
    expect(localStorage.getItem(PREF_POMODORO_SOUND_ID)).toBeNull();
    expect(played).toEqual([]);

    fireEvent.click(soundSwitch());
    expect(localStorage.getItem(PREF_POMODORO_SOUND_ENABLED)).toBe('1');
    expect(played).toEqual(['/sounds/complete-2.mp3']);
  });
});
