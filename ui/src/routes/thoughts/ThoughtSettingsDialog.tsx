// The screen's two display switches, and a way to the tag manager.
import { RightOutlined } from '@ant-design/icons';
import { Modal, Switch } from 'antd';

export function ThoughtSettingsDialog({
  open,
  sidebarOpen,
  heatmapVisible,
  onSidebarOpen,
  onHeatmapVisible,
  onManageTags,
  onClose,
}: {
  open: boolean;
  sidebarOpen: boolean;
  heatmapVisible: boolean;
  onSidebarOpen: (on: boolean) => void;
  onHeatmapVisible: (on: boolean) => void;
  onManageTags: () => void;
  onClose: () => void;
}) {
  return (
    <Modal open={open} title="设置" width={480} centered footer={null} onCancel={onClose}>
      <div className="thought-settings-row">
        <span id="thought-setting-sidebar">显示侧边栏</span>
        <Switch aria-labelledby="thought-setting-sidebar" checked={sidebarOpen} onChange={onSidebarOpen} />
      </div>
      <div className="thought-settings-row">
        <span id="thought-setting-heatmap">显示贡献图</span>
        <Switch aria-labelledby="thought-setting-heatmap" checked={heatmapVisible} onChange={onHeatmapVisible} />
      </div>
      <button type="button" className="thought-settings-row thought-settings-link" onClick={onManageTags}>
        <span>管理标签</span>
        <RightOutlined aria-hidden />
      </button>
    </Modal>
  );
}
