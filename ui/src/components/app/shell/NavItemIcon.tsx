import {
  AppstoreOutlined,
  CalendarOutlined,
  CheckCircleOutlined,
  FieldTimeOutlined,
  RobotOutlined,
  TrophyOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import type { ComponentType, CSSProperties } from 'react';
import type { AppNavKey } from '../../../lib/app/rules/navCatalog';

/** The icon kit has no brain; this outline matches its line weight. */
function BrainOutlined({ style }: { style?: CSSProperties }) {
  return (
    <span role="img" aria-hidden="true" className="anticon" style={style}>
      <svg
        viewBox="0 0 24 24"
        width="1em"
        height="1em"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.7"
        strokeLinecap="round"
        strokeLinejoin="round"
      >
        <path d="M12 5.5a3 3 0 0 0-5.6-1.4A3 3 0 0 0 4 8a3 3 0 0 0-.6 5.3A3.5 3.5 0 0 0 7 19a3 3 0 0 0 5 1V5.5Z" />
        <path d="M12 5.5a3 3 0 0 1 5.6-1.4A3 3 0 0 1 20 8a3 3 0 0 1 .6 5.3A3.5 3.5 0 0 1 17 19a3 3 0 0 1-5 1" />
        <path d="M8.5 9.5c1 0 2 .7 2 2M15.5 9.5c-1 0-2 .7-2 2M8 15h1.5M16 15h-1.5" />
      </svg>
    </span>
  );
}

const ICONS: Record<AppNavKey, ComponentType<{ style?: CSSProperties }>> = {
  tasks: UnorderedListOutlined,
  quadrant: AppstoreOutlined,
  calendar: CalendarOutlined,
  assistant: RobotOutlined,
  thoughts: BrainOutlined,
  pomodoro: FieldTimeOutlined,
  leaderboard: TrophyOutlined,
  archive: CheckCircleOutlined,
};

export function NavItemIcon({ navKey }: { navKey: AppNavKey }) {
  const Icon = ICONS[navKey];
  return <Icon style={{ fontSize: navKey === 'archive' ? 16 : 18 }} />;
}
