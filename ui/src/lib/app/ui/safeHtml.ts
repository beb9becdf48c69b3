// Thought HTML comes from the service and is shown, edited and drawn on the share card only after this: the
// editor's own formatting stays; scripts, event handlers, styles, frames and every link that is not http(s),
// mailto or tel go, whatever the service answered.
import DOMPurify from 'dompurify';

const ALLOWED_TAGS = [
  'p',
  'br',
  'strong',
  'b',
  'em',
  'i',
  'u',
  's',
  'strike',
  'del',
  'h1',
  'h2',
  'ol',
  'ul',
  'li',
  'a',
];
const ALLOWED_ATTR = ['href', 'start', 'target', 'rel'];
const SAFE_LINK = /^(?:https?:|mailto:|tel:)/i;

let hooked = false;

function installLinkHook() {
  if (hooked) return;
  hooked = true;
  DOMPurify.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName !== 'A') return;
    const href = node.getAttribute('href');
    if (href !== null && !SAFE_LINK.test(href.trim())) node.removeAttribute('href');
    if (node.hasAttribute('href')) {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
  });
}

export function sanitizeThoughtHtml(html: string | null | undefined): string {
  installLinkHook();
  return DOMPurify.sanitize(html ?? '', { ALLOWED_TAGS, ALLOWED_ATTR, ALLOW_DATA_ATTR: false });
}
