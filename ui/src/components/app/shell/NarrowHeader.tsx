// Windows under 768 px: a header row with the compact brand and a drop-down of the sidebar's entries.
import { Select } from 'antd';
import { Link, useNavigate } from 'react-router';
import { useNavPreferences } from '../../../contexts/app/NavPreferencesProvider';
import { NAV_ITEMS, type AppNavKey } from '../../../lib/app/rules/navCatalog';
import { activeNavKeyForPath } from '../../../lib/app/rules/shellRules';

export function NarrowHeader({ pathname }: { pathname: string }) {
  const { visibleNavItems } = useNavPreferences();
  const navigate = useNavigate();
  const activeKey = activeNavKeyForPath(pathname);
  const selected = visibleNavItems.some((item) => item.key === activeKey) ? activeKey : undefined;

  return (
    <header className="app-narrow-header">
      <Link to="/app/tasks/" className="app-brand-link app-brand-compact">
        <img src="/images/header-mark.png" alt="" width={28} height={28} className="app-brand-mark" />
        <span className="app-brand-name">Tallyway</span>
      </Link>
      <Select<AppNavKey>
        className="app-narrow-nav"
        size="small"
        placeholder="导航"
        aria-label="导航"
        value={selected ?? undefined}
        options={visibleNavItems.map((item) => ({ value: item.key, label: item.label }))}
        onChange={(key) => navigate(NAV_ITEMS[key].route)}
        popupMatchSelectWidth={false}
      />
    </header>
  );
}
