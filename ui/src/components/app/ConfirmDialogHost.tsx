// Draws the questions asked through confirmAction: one at a time, a new one replacing the one on screen.
import { useEffect, useRef, useState } from 'react';
import { appPalette } from '../../lib/app/ui/appPalette';
import { bindConfirmDialogHost, type ConfirmRequest } from '../../lib/app/ui/confirmAction';
import { LazyModal as Modal } from './lazyWhenOpen';

interface Shown {
  key: number;
  request: ConfirmRequest;
}

export function ConfirmDialogHost() {
  const [shown, setShown] = useState<Shown | null>(null);
  const [busyKey, setBusyKey] = useState<number | null>(null);
  const shownKey = useRef<number | null>(null);
  const nextKey = useRef(0);

  useEffect(() => {
    bindConfirmDialogHost((request) => {
      const key = ++nextKey.current;
      shownKey.current = key;
      setShown({ key, request });
      return {
        destroy: () => {
          if (shownKey.current !== key) return;
          shownKey.current = null;
          setShown(null);
        },
      };
    });
    return () => bindConfirmDialogHost(null);
  }, []);

  const close = (key: number) => {
    if (shownKey.current !== key) return;
    shownKey.current = null;
    setShown(null);
  };

  const request = shown?.request;
  const busy = shown !== null && busyKey === shown.key;

  const onOk = async () => {
    if (!shown || busy) return;
    const { key, request: asked } = shown;
    setBusyKey(key);
    try {
      await asked.onOk?.();
      close(key);
    } catch {
      // the caller reports its own failure; the question stays open for another try
    } finally {
      setBusyKey((k) => (k === key ? null : k));
    }
  };

  const onCancel = () => {
    if (!shown || busy) return;
    shown.request.onCancel?.();
    close(shown.key);
  };

  return (
    <Modal
      key={shown?.key}
      open={shown !== null}
      title={request?.title ?? '确认'}
      centered={request?.centered ?? true}
      okText={request?.okText}
      cancelText={request?.cancelText}
      okButtonProps={{ danger: request?.okButtonProps?.danger, loading: busy }}
      cancelButtonProps={{ disabled: busy }}
      closable={!busy}
      mask={{ closable: !busy }}
      keyboard={!busy}
      onOk={onOk}
      onCancel={onCancel}
      destroyOnHidden
    >
      {typeof request?.content === 'string' ? (
        <p style={{ color: appPalette.textSecondary, margin: 0 }}>{request.content}</p>
      ) : (
        request?.content
      )}
    </Modal>
  );
}
