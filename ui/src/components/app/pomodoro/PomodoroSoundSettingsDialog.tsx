// "番茄钟提示音": whether a completed focus session plays a sound, and which. Every change is saved at once.
import { Button, Modal, Switch } from 'antd';
import { useEffect, useState } from 'react';
import {
  loadPomodoroSoundEnabled,
  loadPomodoroSoundId,
  playPomodoroSound,
  savePomodoroSoundEnabled,
  savePomodoroSoundId,
  SOUND_OPTIONS,
  type SoundId,
} from '../../../lib/app/pomodoro/pomodoroSounds';
import './pomodoro.css';

export function PomodoroSoundSettingsDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <Modal title="番茄钟提示音" open={open} onCancel={onClose} width={480} centered footer={null} destroyOnHidden>
      <SoundSettings onDone={onClose} />
    </Modal>
  );
}

function SoundSettings({ onDone }: { onDone(): void }) {
  const [prefs, setPrefs] = useState<{ enabled: boolean; soundId: SoundId } | null>(null);
  useEffect(() => {
    setPrefs({ enabled: loadPomodoroSoundEnabled(), soundId: loadPomodoroSoundId() });
  }, []);
  if (!prefs) return <div>加载中…</div>;

  const switchSound = (on: boolean) => {
    savePomodoroSoundEnabled(on);
    setPrefs({ ...prefs, enabled: on });
    if (on) void playPomodoroSound(prefs.soundId);
  };
  const choose = (soundId: SoundId) => {
    savePomodoroSoundId(soundId);
    setPrefs({ ...prefs, soundId });
    void playPomodoroSound(soundId);
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <div className="pomodoro-setup-hint">番茄钟倒计时结束时播放</div>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
        <span id="pomodoro-sound-switch">播放提示音</span>
        <Switch checked={prefs.enabled} onChange={switchSound} aria-labelledby="pomodoro-sound-switch" />
      </div>
      <div>
        <div style={{ fontSize: 12, color: 'var(--app-text-secondary)', marginBottom: 4 }} id="pomodoro-sound-style">
          提示音样式
        </div>
        <div className="pomodoro-choice-list" role="radiogroup" aria-labelledby="pomodoro-sound-style">
          {SOUND_OPTIONS.map((option) => {
            const chosen = option.id === prefs.soundId;
            return (
              <button
                key={option.id}
                type="button"
                role="radio"
                aria-checked={chosen}
                className="pomodoro-choice"
                disabled={!prefs.enabled}
                onClick={() => choose(option.id)}
              >
                <span>{option.label}</span>
                {chosen && <span className="pomodoro-choice-check">✓</span>}
              </button>
            );
          })}
        </div>
      </div>
      <Button type="primary" block onClick={onDone}>
        完成
      </Button>
    </div>
  );
}
