// Sending the user's feedback to the service.
import { appFetchJson } from './appFetch';

/** `contact` is left out when empty; the answer is not read. */
export async function submitFeedback(content: string, contact: string): Promise<void> {
  await appFetchJson('/v1/feedback', {
    method: 'POST',
    json: contact === '' ? { content, platform: 'web' } : { content, contact, platform: 'web' },
    errorFallback: '提交失败 ({status})',
  });
}
