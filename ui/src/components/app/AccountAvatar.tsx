// the kit's avatar without its group, which brings the popover and tooltip code into every screen's scripts
import Avatar from 'antd/es/avatar/Avatar';
import { avatarLetter } from '../../lib/app/rules/accountDisplay';
import { appPalette } from '../../lib/app/ui/appPalette';

/** The account's picture, or the first letter of its display name on the brand green. */
export function AccountAvatar({ url, displayName, size }: { url: string | null; displayName: string; size: number }) {
  if (url) return <Avatar src={url} size={size} alt="" />;
  return (
    <Avatar size={size} style={{ background: appPalette.brand, color: '#fff', flexShrink: 0 }}>
      {avatarLetter(displayName)}
    </Avatar>
  );
}
