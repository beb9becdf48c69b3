// The profile screen: the account card with its avatar, the password entry, every setting (mottos, the
// sidebar, categories, the pomodoro sound, two display switches), the reports entry, feedback, account
// deletion and sign-out. Each setting is edited in a dialog over the screen.
import { RightOutlined } from '@ant-design/icons';
import { Button, Spin, Switch, Tooltip } from 'antd';
import { useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { AccountAvatar } from '../../components/app/AccountAvatar';
import { CategoriesDialog } from '../../components/app/categories/CategoriesDialog';
import { MottosDialog } from '../../components/app/mottos/MottosDialog';
import { PomodoroSoundSettingsDialog } from '../../components/app/pomodoro/PomodoroSoundSettingsDialog';
import { DeleteAccountDialog } from '../../components/app/profile/DeleteAccountDialog';
import { FeedbackDialog } from '../../components/app/profile/FeedbackDialog';
import { SideMenuDialog } from '../../components/app/profile/SideMenuDialog';
import { useAuth } from '../../contexts/app/AuthProvider';
import { isHostRuntime } from '../../lib/app/host/hostBridge';
import { accountDisplayName, hasRealEmail } from '../../lib/app/rules/accountDisplay';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import { appPalette } from '../../lib/app/ui/appPalette';
import { confirmAction } from '../../lib/app/ui/confirmAction';
import { PREF_DAILY_QUOTE_ENABLED, PREF_SHOW_QUADRANT_BADGE, usePrefFlag } from '../../lib/app/storage/prefs';
import type { ProfileDialogName, RedirectState } from '../routeTable';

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

type Dialog = ProfileDialogName | 'mottos' | 'sideMenu' | 'feedback' | 'deleteAccount';

/** The dialog a redirect route asked for (the sound settings exist only inside the host). */
function dialogFromRedirect(state: unknown): Dialog | null {
  const wanted = (state as RedirectState | null)?.openDialog;
  if (wanted === 'pomodoroSound' && !isHostRuntime()) return null;
  return wanted ?? null;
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
  const { ready, userEmail, userPhone, hasPassword, avatarUrl, changeAvatar, signOut } = useAuth();
  const navigate = useNavigate();
  const location = useLocation();
  const displayName = accountDisplayName(userEmail, userPhone);
  const fileInput = useRef<HTMLInputElement>(null);
  const [avatarBusy, setAvatarBusy] = useState(false);
  const [avatarError, setAvatarError] = useState<string | null>(null);
  const [dialog, setDialog] = useState<Dialog | null>(() => dialogFromRedirect(location.state));
  const closeDialog = () => setDialog(null);
  // both are read before the first paint, and again on every "storage" event for their keys
  const [showQuadrantBadge, setShowQuadrantBadge] = usePrefFlag(PREF_SHOW_QUADRANT_BADGE, false);
  const [dailyQuoteEnabled, setDailyQuoteEnabled] = usePrefFlag(PREF_DAILY_QUOTE_ENABLED, true);
  const inHost = isHostRuntime();
  const realEmail = hasRealEmail(userEmail);

  // the redirect's request is used once: going back or reloading must not open the dialog again
  useEffect(() => {
    if ((location.state as RedirectState | null)?.openDialog) navigate('.', { replace: true, state: null });
  }, [location.state, navigate]);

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

  if (!ready) return <Spin style={{ display: 'block', margin: '48px auto' }} />;

  return (
    <div style={{ maxWidth: 896, margin: '0 auto', height: '100%', overflowY: 'auto', overscrollBehavior: 'none' }}>
      <section style={{ ...card, display: 'flex', alignItems: 'center', gap: 16, padding: 16 }}>
        <AccountAvatar url={avatarUrl} displayName={displayName} size={56} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontWeight: 600, fontSize: 17, overflow: 'hidden', textOverflow: 'ellipsis' }}>
            {displayName}
          </div>
          {realEmail && <div style={{ color: appPalette.textSecondary, marginTop: 2 }}>{userEmail}</div>}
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
        <DialogRow onOpen={() => setDialog('mottos')}>座右铭</DialogRow>
        <DialogRow onOpen={() => setDialog('sideMenu')}>侧边菜单</DialogRow>
        <DialogRow onOpen={() => setDialog('categories')}>标签管理</DialogRow>
        {inHost && <DialogRow onOpen={() => setDialog('pomodoroSound')}>番茄钟提示音</DialogRow>}
        <SwitchRow label="任务列表显示四象限" checked={showQuadrantBadge} onChange={setShowQuadrantBadge} />
        <SwitchRow label="每日一句" checked={dailyQuoteEnabled} onChange={setDailyQuoteEnabled} />
      </section>

      <nav style={card}>
        <LinkRow to="/app/reports/">报表</LinkRow>
      </nav>

      <section style={card}>
        <DialogRow onOpen={() => setDialog('feedback')}>意见反馈</DialogRow>
      </section>

      <section style={card}>
        {realEmail ? (
          <button type="button" style={{ ...row, color: appPalette.danger }} onClick={() => setDialog('deleteAccount')}>
            注销账号
          </button>
        ) : (
          <Tooltip title="请使用注册邮箱登录后再注销账号">
            <button type="button" style={{ ...row, color: appPalette.danger }} aria-disabled>
              注销账号
            </button>
          </Tooltip>
        )}
        <button type="button" style={{ ...row, color: appPalette.danger }} onClick={onSignOut}>
          退出登录
        </button>
      </section>
      <MottosDialog open={dialog === 'mottos'} onClose={closeDialog} />
      <SideMenuDialog open={dialog === 'sideMenu'} onClose={closeDialog} />
      <CategoriesDialog open={dialog === 'categories'} onClose={closeDialog} />
      {inHost && <PomodoroSoundSettingsDialog open={dialog === 'pomodoroSound'} onClose={closeDialog} />}
      <FeedbackDialog open={dialog === 'feedback'} onClose={closeDialog} />
      {realEmail && <DeleteAccountDialog open={dialog === 'deleteAccount'} onClose={closeDialog} />}
    </div>
  );
}
