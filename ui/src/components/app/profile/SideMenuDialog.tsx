// "侧边菜单": the order of the sidebar's entries (drag by the handle) and which of them show (the eye). Every
// change is saved at once; the store rolls back what the service refuses.
import { EyeInvisibleOutlined, EyeOutlined, HolderOutlined } from '@ant-design/icons';
import { Button, Modal } from 'antd';
import { useState } from 'react';
import { useNavPreferences } from '../../../contexts/app/NavPreferencesProvider';
import type { AppNavKey, NavItemMeta } from '../../../lib/app/rules/navCatalog';
import { appMessage, toastFailure } from '../../../lib/app/ui/appMessage';
import { NavItemIcon } from '../shell/NavItemIcon';
import { SortableList } from '../SortableList';
import './profileDialogs.css';

const itemKey = (item: NavItemMeta) => item.key;
const itemLabel = (item: NavItemMeta) => item.label;

export function SideMenuDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { settingsNavItems, hiddenKeys, reorderNavItems, setNavHidden, resetToDefault } = useNavPreferences();
  const [resetting, setResetting] = useState(false);

  const onReorder = (_ids: string[], move: { activeId: string; overId: string }) =>
    reorderNavItems(settingsNavItems.map(itemKey), move.activeId as AppNavKey, move.overId as AppNavKey).catch(
      (err: unknown) => {
        toastFailure(err, '保存失败，请稍后重试');
        throw err;
      },
    );

  const toggle = async (key: AppNavKey, hide: boolean) => {
    try {
      if (!(await setNavHidden(key, hide))) appMessage().warning('至少保留一项');
    } catch (err) {
      toastFailure(err, '保存失败，请稍后重试');
    }
  };

  const reset = async () => {
    setResetting(true);
    try {
      await resetToDefault();
    } catch (err) {
      toastFailure(err, '恢复默认失败，请稍后重试');
    } finally {
      setResetting(false);
    }
  };

  const footer = [
    <Button key="reset" loading={resetting} onClick={() => void reset()}>
      恢复默认
    </Button>,
    <Button key="done" type="primary" onClick={onClose}>
      完成
    </Button>,
  ];

  return (
    <Modal open={open} title="侧边菜单" width={480} centered footer={footer} onCancel={onClose}>
      <p className="profile-dialog-intro">拖动调整顺序，点击眼睛图标控制是否在侧边栏显示</p>
      <SortableList
        items={settingsNavItems}
        getId={itemKey}
        itemLabel={itemLabel}
        direction="vertical"
        className="side-menu-list"
        animateDrop={false}
        onReorder={onReorder}
        renderItem={(item, handle, { overlay }) => {
          const hidden = hiddenKeys.includes(item.key);
          return (
            <div
              className={overlay ? 'side-menu-row side-menu-row-overlay' : 'side-menu-row'}
              data-hidden={hidden || undefined}
            >
              <button type="button" className="side-menu-handle" {...handle} aria-label={`拖动 ${item.label}`}>
                <HolderOutlined aria-hidden />
              </button>
              <span className="side-menu-icon">
                <NavItemIcon navKey={item.key} />
              </span>
              <span className="side-menu-label">{item.label}</span>
              <button
                type="button"
                className="side-menu-eye"
                aria-label={`${hidden ? '显示' : '隐藏'} ${item.label}`}
                aria-pressed={!hidden}
                onClick={() => void toggle(item.key, !hidden)}
              >
                {hidden ? <EyeInvisibleOutlined aria-hidden /> : <EyeOutlined aria-hidden />}
              </button>
            </div>
          );
        }}
      />
    </Modal>
  );
}
