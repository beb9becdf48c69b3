// The sidebar's content, drawn the same pinned and in the flyout: brand row, entries, account entry.
import { LeftOutlined, RightOutlined, SettingOutlined } from '@ant-design/icons';
import { Link } from 'react-router';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { useNavPreferences } from '../../../contexts/app/NavPreferencesProvider';
import { accountDisplayName } from '../../../lib/app/rules/accountDisplay';
import { activeNavKeyForPath, isProfileHomePath } from '../../../lib/app/rules/shellRules';
import { AccountAvatar } from '../AccountAvatar';
import { NavItemIcon } from './NavItemIcon';

export type SidebarVariant = 'pinned' | 'flyout';

export function AppSidebar({
  variant,
  pathname,
  onToggle,
}: {
  variant: SidebarVariant;
  pathname: string;
  /** Collapses the pinned sidebar, or pins the flyout open. */
  onToggle: () => void;
}) {
  const { visibleNavItems } = useNavPreferences();
  const { userEmail, userPhone, avatarUrl } = useAuth();
  const activeKey = activeNavKeyForPath(pathname);
  const displayName = accountDisplayName(userEmail, userPhone);
  const toggleLabel = variant === 'pinned' ? '收起侧边栏' : '展开侧边栏';

  return (
    <nav className="app-sidebar-body">
      <div className="app-brand-row">
        <Link to="/app/tasks/" className="app-brand-link">
          <img src="/images/header-mark.png" alt="" width={32} height={32} className="app-brand-mark" />
          <span className="app-brand-name">Tallyway</span>
        </Link>
        <button
          type="button"
          className="app-icon-button app-brand-toggle"
          title={toggleLabel}
          aria-label={toggleLabel}
          onClick={onToggle}
        >
          {variant === 'pinned' ? <LeftOutlined /> : <RightOutlined />}
        </button>
      </div>
      <ul className="app-nav-list app-scroll-region">
        {visibleNavItems.map((item) => (
          <li key={item.key}>
            <Link
              to={item.route}
              className={item.key === activeKey ? 'app-nav-item app-nav-item-active' : 'app-nav-item'}
              aria-current={item.key === activeKey ? 'page' : undefined}
              data-nav-key={item.key}
            >
              <NavItemIcon navKey={item.key} />
              <span>{item.label}</span>
            </Link>
          </li>
        ))}
      </ul>
      {displayName !== '' && (
        <div className="app-account-row">
          <Link
            to="/app/profile/"
            className={isProfileHomePath(pathname) ? 'app-account-entry app-nav-item-active' : 'app-account-entry'}
            aria-current={isProfileHomePath(pathname) ? 'page' : undefined}
          >
            <AccountAvatar url={avatarUrl} displayName={displayName} size={32} />
            <span className="app-account-name">{displayName}</span>
            <SettingOutlined className="app-account-gear" />
          </Link>
        </div>
      )}
    </nav>
  );
}
