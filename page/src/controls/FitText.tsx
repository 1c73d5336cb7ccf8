// A one-line text that shrinks its font (down to 70 %) rather than being cut when its box is
// narrower than the text: module titles and option buttons at the smallest window, in either
// language. Measured on the element itself, again whenever its box or its text changes.
import { useLayoutEffect, useRef, type CSSProperties } from 'react';
import { ruleClass } from './sharedRules';

const kSmallest = 0.7;

export function fitToWidth(el: HTMLElement): void {
  el.style.fontSize = '';
  const natural = el.scrollWidth;
  const room = el.clientWidth;
  if (natural > room + 0.5 && natural > 0) el.style.fontSize = `${Math.max(kSmallest, room / natural - 0.01)}em`;
}

export function FitText({ text, style }: { text: string; style?: CSSProperties }) {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    fitToWidth(el);
    // Without a layout engine (jsdom) there is nothing to watch.
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => fitToWidth(el));
    ro.observe(el);
    return () => ro.disconnect();
  }, [text]);
  return (
    <span ref={ref} className={ruleClass.fitText} style={style}>
      {text}
    </span>
  );
}
