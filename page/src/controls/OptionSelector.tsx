// The option selector: a column of lit buttons, one per option (wave and polarity options as icons
// with the option as tooltip). A click selects as a gesture; the wheel steps one option; Ctrl/Meta
// press and release resets to the default.
import { FitText } from './FitText';
import { memo, useEffect, useRef, type CSSProperties } from 'react';
import { useParamStore } from '../stores/paramStore';
import { scaled, useCompactSize, useViewportStore } from '../stores/viewportStore';
import { colors, sizes, spacing, timings } from '../theme';
import { HintLabel } from './HintLabel';
import { LazyTooltip } from './LazyTooltip';
import { OptionIcon, hasOptionIcon } from './OptionIcons';
import { useModuleRegistration, useParamIndex, useParamView } from './paramHooks';
import { isResetModifier } from './logic/drag';
import { wheelGestures } from './logic/wheelGesture';
import { ruleClass } from './sharedRules';

export interface OptionSelectorProps {
  param: number;
  label: string;
  hintKey?: number | string;
  /** Button positions → option values (the key-mode selector lists Whole, Dual, Split-1, Split-2). */
  displayOrder?: readonly number[];
  /** Draw icons for options that have them. */
  icons?: boolean;
  /** Labels in place of the parameter's own. */
  labels?: readonly string[];
}

/** What an option button sets inline beside `ruleClass.optionButton`: its size and state. */
export function buttonStyle(lit: boolean, enabled: boolean, width: number, height: number): CSSProperties {
  return {
    width,
    height,
    borderColor: lit ? colors.accentDark : colors.moduleEdge,
    background: lit ? `linear-gradient(180deg, ${colors.accentLight}, ${colors.accent})` : colors.ledOff,
    color: lit ? colors.ledOnText : colors.ledOffText,
    boxShadow: lit ? `0 0 6px ${colors.hintBorder}` : 'none',
    cursor: enabled ? 'pointer' : 'default',
    opacity: enabled ? 1 : 0.4,
  };
}

export const OptionSelector = memo(function OptionSelector(props: OptionSelectorProps) {
  const index = useParamIndex(props.param);
  const view = useParamView(index);
  const uiScale = useViewportStore((s) => s.controlScale);
  const widthScale = Math.max(0, useViewportStore((s) => s.uiScale));
  const buttonHeight = useCompactSize(sizes.selectorButtonHeight, sizes.selectorButtonHeightCompact);
  const root = useRef<HTMLDivElement>(null);
  const group = useRef<HTMLDivElement>(null);
  const moduleId = useModuleRegistration(root, index, 'selector');
  const labels = props.labels ?? view.display.enumLabels ?? [];
  const n = labels.length;
  const order = props.displayOrder ?? labels.map((_, i) => i);
  const enabled = view.meta !== undefined && n > 1;
  const selected = n > 1 ? Math.round(Math.min(1, Math.max(0, view.value)) * (n - 1)) : 0;
  const latest = useRef({ index, selected, n, order, enabled, meta: view.meta });
  latest.current = { index, selected, n, order, enabled, meta: view.meta };
  const pressed = useRef<{ reset: boolean } | null>(null);

  const choose = (option: number) => {
    const c = latest.current;
    if (!c.enabled) return;
    const store = useParamStore.getState();
    store.beginGesture(c.index);
    store.setFromUI(c.index, option / (c.n - 1));
    store.endGesture(c.index);
  };

  useEffect(() => {
    const el = group.current;
    if (!el) return;
    const gestures = wheelGestures();
    const onWheel = (e: WheelEvent) => {
      const c = latest.current;
      // A gesture that began elsewhere is scrolling the page: it passes by.
      if (!c.enabled || e.deltaY === 0 || !gestures.beganOn(el)) return;
      e.preventDefault();
      // Up moves to the option above in the column, down to the one below.
      const pos = c.order.indexOf(c.selected);
      const next = Math.min(c.order.length - 1, Math.max(0, pos + (e.deltaY > 0 ? 1 : -1)));
      if (next !== pos) useParamStore.getState().setFromUI(c.index, c.order[next] / (c.n - 1));
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  // Width is never short: the buttons keep the regular width so that their captions stay on one line.
  const w = sizes.selectorButtonWidth * scaled(1, 1.2, widthScale);
  const h = buttonHeight * scaled(1, 1.2, uiScale);
  const labelSize = scaled(sizes.knobLabelSmall, sizes.knobLabelLarge, uiScale);

  return (
    <div ref={root} data-module-id={moduleId} style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: spacing.tight }}>
      <HintLabel text={props.label} hintKey={props.hintKey ?? props.param} style={{ fontSize: labelSize, color: colors.text }} />
      <div
        ref={group}
        role="radiogroup"
        aria-label={props.label}
        aria-disabled={!enabled}
        style={{ display: 'flex', flexDirection: 'column', gap: spacing.tight }}
      >
        {order.map((option) => {
          const text = labels[option];
          const lit = enabled && option === selected;
          const icon = props.icons && hasOptionIcon(text);
          const button = (
            <button
              key={option}
              type="button"
              role="radio"
              aria-checked={lit}
              aria-label={text}
              disabled={!enabled}
              onPointerDown={(e) => {
                pressed.current = { reset: isResetModifier(e) };
              }}
              onClick={() => {
                const p = pressed.current;
                pressed.current = null;
                if (p?.reset && latest.current.meta) {
                  const def = Math.round(latest.current.meta.default);
                  choose(Math.min(n - 1, Math.max(0, def)));
                } else {
                  choose(option);
                }
              }}
              className={ruleClass.optionButton}
              style={buttonStyle(lit, enabled, w, h)}
            >
              {icon ? <OptionIcon label={text} /> : <FitText text={text} style={{ width: '100%', textAlign: 'center' }} />}
            </button>
          );
          return icon ? (
            <LazyTooltip key={option} title={text} enterDelay={timings.optionTooltipMs} placement="right" disableInteractive>
              {button}
            </LazyTooltip>
          ) : (
            button
          );
        })}
      </div>
    </div>
  );
});
