// Says when the complete view has first been committed (see markViewComplete): the instrument
// view once the host's values are in, or the effect view. A component of its own, so that
// watching the stores re-renders nothing else.
import { useLayoutEffect } from 'react';
import { useParamStore } from '../stores/paramStore';
import { useVariantStore } from '../stores/variantStore';
import { markViewComplete } from './startMarks';

export function FirstFrameWatch({ hasHostBridge, say }: { hasHostBridge: boolean; say?: (marksJson: string) => void }) {
  const fx = useVariantStore((s) => s.variant === 'fx');
  const instrumentShown = useVariantStore((s) => s.resolved) || !hasHostBridge;
  const initialized = useParamStore((s) => s.isInitialized);
  const complete = fx || (instrumentShown && initialized);
  useLayoutEffect(() => {
    if (complete) markViewComplete(say);
  }, [complete, say]);
  return null;
}
