// The profile screen: the account card with its avatar, the password entry, category management, the
// quadrant-badge switch, the reports entry and sign-out.
import { RightOutlined } from '@ant-design/icons';
import { Button, Switch } from 'antd';
import { useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router';
import { AccountAvatar } from '../../components/app/AccountAvatar';
import { CategoriesDialog } from '../../components/app/categories/CategoriesDialog';
import { useAuth } from '../../contexts/app/AuthProvider';
import { accountDisplayName, hasRealEmail } from '../../lib/app/rules/accountDisplay';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import { appPalette } from '../../lib/app/ui/appPalette';
import { confirmAction } from '../../lib/app/ui/confirmAction';
import { PREF_SHOW_QUADRANT_BADGE, usePrefFlag } from '../../lib/app/storage/prefs';

const card = {
  background: appPalette.surfaceCard,
  border: `1px solid ${appPalette.separator}`,
  borderRadius: 12,
  marginBottom: 12,
  overflow: 'hidden',
} as const;

const row = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'space-between',
  width: '100%',
  boxSizing: 'border-box',
  padding: '14px 16px',
  border: 'none',
  background: 'transparent',
  fontSize: 15,
  textAlign: 'left',
  cursor: 'pointer',
  textDecoration: 'none',
  color: appPalette.textPrimary,
} as const;

const chevron = <RightOutlined aria-hidden style={{ color: appPalette.textSecondary, fontSize: 12 }} />;

function LinkRow({ to, children }: { to: string; children: ReactNode }) {
  return (
    <Link to={to} style={row}>
      <span>{children}</span>
      {chevron}
    </Link>
  );
}

/** A row that opens a dialog over the screen. */
function DialogRow({ onOpen, children }: { onOpen: () => void; children: ReactNode }) {
  return (
    <button type="button" style={row} onClick={onOpen}>
      <span>{children}</span>
      {chevron}
    </button>
  );
}

function SwitchRow({ label, checked, onChange }: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label style={{ ...row, cursor: 'default' }}>
      <span>{label}</span>
      <Switch checked={checked} onChange={onChange} />
    </label>
  );
}

export default function ProfilePage() {
  const { userEmail, userPhone, hasPassword, avatarUrl, changeAvatar, signOut } = useAuth();
  const navigate = useNavigate();
  const displayName = accountDisplayName(userEmail, userPhone);
  const fileInput = useRef<HTMLInputElement>(null);
  const [avatarBusy, setAvatarBusy] = useState(false);
  const [avatarError, setAvatarError] = useState<string | null>(null);
  const [categoriesOpen, setCategoriesOpen] = useState(false);
  const [showQuadrantBadge, setShowQuadrantBadge] = usePrefFlag(PREF_SHOW_QUADRANT_BADGE, false);

  const onAvatarChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // reset the chooser so that choosing the same file again still reports a change
    event.target.value = '';
    if (!file) return;
    setAvatarBusy(true);
    setAvatarError(null);
    try {
      await changeAvatar(file);
    } catch (err) {
      setAvatarError(formatAppUserError(err, '上传失败'));
    } finally {
      setAvatarBusy(false);
    }
  };

  const onSignOut = () => {
    confirmAction({
      title: '退出登录',
      content: '确定要退出当前账号吗？',
      okText: '退出',
      okButtonProps: { danger: true },
      onOk: async () => {
        await signOut();
        navigate('/app/login/', { replace: true });
      },
    });
  };

  return (
    <div style={{ maxWidth: 896, margin: '0 auto', height: '100%', overflowY: 'auto', overscrollBehavior: 'none' }}>
      <section style={{ ...card, display: 'flex', alignItems: 'center', gap: 16, padding: 16 }}>
        <AccountAvatar url={avatarUrl} displayName={displayName} size={56} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontWeight: 600, fontSize: 17, overflow: 'hidden', textOverflow: 'ellipsis' }}>
            {displayName}
          </div>
          {hasRealEmail(userEmail) && <div style={{ color: appPalette.textSecondary, marginTop: 2 }}>{userEmail}</div>}
          {avatarError && (
            <div role="alert" style={{ color: appPalette.danger, marginTop: 4 }}>
              {avatarError}
            </div>
          )}
        </div>
        <input ref={fileInput} type="file" accept="image/*" hidden onChange={onAvatarChosen} />
        <Button loading={avatarBusy} disabled={avatarBusy} onClick={() => fileInput.current?.click()}>
          更换头像
        </Button>
      </section>

      <nav style={card}>
        {hasPassword ? (
          <LinkRow to="/app/profile/change-password/">修改密码</LinkRow>
        ) : (
          <LinkRow to="/app/profile/set-password/">设置密码</LinkRow>
        )}
      </nav>

      <section style={card}>
        <DialogRow onOpen={() => setCategoriesOpen(true)}>标签管理</DialogRow>
        <SwitchRow label="任务列表显示四象限" checked={showQuadrantBadge} onChange={setShowQuadrantBadge} />
      </section>

      <nav style={card}>
        <LinkRow to="/app/reports/">报表</LinkRow>
      </nav>

      <section style={card}>
        <button type="button" style={{ ...row, color: appPalette.danger }} onClick={onSignOut}>
          退出登录
        </button>
      </section>
      <CategoriesDialog open={categoriesOpen} onClose={() => setCategoriesOpen(false)} />
    </div>
  );
}
