// Desktop notifications through the web view's standard interface; inside the host they reach the
// desktop's notification service. Loaded on first use.

/** Shows a notification, asking for permission first when it has not been decided yet. */
export async function showDesktopNotification(title: string, body: string): Promise<void> {
  if (typeof Notification === 'undefined') throw new Error('notifications are not supported');
  let permission = Notification.permission;
  if (permission === 'default') permission = await Notification.requestPermission();
  if (permission !== 'granted') throw new Error(`notification permission ${permission}`);
  new Notification(title, { body });
}
