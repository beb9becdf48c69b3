// Dialogs are not needed for a screen's first paint: their code (and the kit's parts only they use) loads when
// the dialog first opens, from the app's own origin. Once loaded it stays mounted, so closing still animates.
import { lazy, Suspense, useState, type ComponentType } from 'react';
import type { ModalProps } from 'antd';

type Loader<P> = () => Promise<ComponentType<P>>;

/** A component that draws nothing until `isOpen(props)` first holds, then the loaded component with the props. */
export function lazyWhenOpen<P extends object>(load: Loader<P>, isOpen: (props: P) => boolean): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  return function LazyWhenOpen(props: P) {
    const open = isOpen(props);
    const [wanted, setWanted] = useState(open);
    if (open && !wanted) setWanted(true);
    if (!wanted) return null;
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  };
}

/** The kit's modal dialog, loaded on demand (without its static `confirm` helpers). */
export const LazyModal = lazyWhenOpen<ModalProps>(
  () => import('antd/es/modal').then((m) => m.default),
  (props) => props.open === true,
);
