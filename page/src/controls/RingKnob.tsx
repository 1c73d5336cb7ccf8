// The ring knob: a 240° ring with the value arc (from the left end, or from the top for bipolar
// parameters), the caption above and the two-line readout below.
import { memo, useRef, useState } from 'react';
import { formatValue, type Readout } from '../params/conversions';
import { useCompactSize, useViewportStore, scaled } from '../stores/viewportStore';
import { colors, sizes } from '../theme';
import { HintLabel } from './HintLabel';
import { ruleClass } from './sharedRules';
import { arcPath, pointOn, valueArc, angleOf, kSweepDegrees } from './logic/knobGeometry';
import { useModuleRegistration, useParamIndex, useParamView } from './paramHooks';
import { useDragControl } from './useDragControl';
import { ValueEntryPopover, type CustomEntry } from './ValueEntryPopover';

export interface RingKnobProps {
  /** The parameter's upper-part index; the knob edits it in the part in focus. */
  param: number;
  label: string;
  /** Hint key when it differs from the parameter (effect knobs). */
  hintKey?: number | string;
  inverted?: boolean;
  /** Drop the decimals at the narrow breakpoint. */
  narrowWithoutDecimals?: boolean;
  /** Edits another parameter than the one shown by `param` (the synced rate edits the division). */
  editParam?: number;
  /** The readout in place of the parameter's own. */
  readout?: (value: number) => Readout;
  /** Snap positions while dragging. */
  steps?: number;
  /** Ring diameter at scale 0, when it differs from the theme's. */
  diameter?: number;
  /** Draw the arc from the top, for slot values whose knob has a centre. */
  bipolar?: boolean;
  /** Typed entry in the knob's own units (effect knobs, whose readout is their own). */
  entry?: CustomEntry;
  /** The normalised value Ctrl/Meta-click sets, when it is not the parameter's default. */
  resetValue?: number;
}

const kPixelsPerRange = 200;

export const RingKnob = memo(function RingKnob(props: RingKnobProps) {
  const { label, inverted = false } = props;
  const index = useParamIndex(props.editParam ?? props.param);
  const view = useParamView(index);
  const uiScale = useViewportStore((s) => s.controlScale);
  const defaultDiameter = useCompactSize(sizes.knobDiameter, sizes.knobDiameterCompact);
  const narrow = useViewportStore((s) => s.isNarrowBreakpoint);
  const [entryOpen, setEntryOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const ring = useRef<HTMLDivElement>(null);
  const moduleId = useModuleRegistration(root, index, 'knob');
  const hasSchema = view.meta !== undefined;
  const canEnter = hasSchema && (props.entry !== undefined || (!view.display.enumLabels && !props.readout));
  const handlers = useDragControl(ring, {
    ...view,
    pixelsPerRange: kPixelsPerRange,
    inverted,
    steps: props.steps,
    onEntry: canEnter ? () => setEntryOpen(true) : undefined,
    resetValue: props.resetValue,
  });

  const size = (props.diameter ?? defaultDiameter) * scaled(1, 1.3, Math.max(0, uiScale));
  const stroke = sizes.knobStroke;
  const r = (size - stroke) / 2;
  const c = size / 2;
  const shown = inverted ? 1 - view.value : view.value;
  const bipolar = props.bipolar ?? view.display.bipolar ?? false;
  const arc = hasSchema ? valueArc(shown, bipolar) : null;
  const readout: Readout = !hasSchema
    ? { text: '—', unit: '' }
    : props.readout
      ? props.readout(view.value)
      : formatValue(view.meta!, view.display, view.value, {
          real: view.real,
          inverted,
          decimals: narrow && props.narrowWithoutDecimals ? 0 : undefined,
        });
  const labelSize = scaled(sizes.knobLabelSmall, sizes.knobLabelLarge, Math.max(0, uiScale));
  const readoutSize = scaled(sizes.readoutSmall, sizes.readoutLarge, Math.max(0, uiScale));
  const [px, py] = pointOn(c, c, r - stroke - 1.5, angleOf(shown));

  return (
    <div
      ref={root}
      data-module-id={moduleId}
      className={ruleClass.controlColumn}
    >
      <HintLabel text={label} hintKey={props.hintKey ?? props.param} style={{ fontSize: labelSize, color: colors.text }} />
      <div
        ref={ring}
        role="slider"
        aria-label={label.replace(/\n/g, ' ')}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(view.value * 100)}
        aria-valuetext={`${readout.text}${readout.unit ? ' ' + readout.unit : ''}`}
        aria-disabled={!hasSchema}
        tabIndex={hasSchema ? 0 : -1}
        {...handlers}
        style={{
          width: size,
          height: size,
          cursor: hasSchema ? 'ns-resize' : 'default',
          opacity: hasSchema ? 1 : 0.4,
          touchAction: 'none',
          outline: 'none',
        }}
      >
        <svg width={size} height={size} aria-hidden="true">
          <circle cx={c} cy={c} r={r - stroke - 1} fill={colors.knobCap} stroke={colors.knobCapEdge} strokeWidth={1} />
          <path
            d={arcPath(c, c, r, -kSweepDegrees / 2, kSweepDegrees / 2)}
            stroke={hasSchema ? colors.knobTrack : colors.disabled}
            strokeWidth={stroke}
            fill="none"
            strokeLinecap="round"
          />
          {arc && (
            <path d={arcPath(c, c, r, arc[0], arc[1])} stroke={colors.accent} strokeWidth={stroke} fill="none" strokeLinecap="round" />
          )}
          {hasSchema && bipolar && (
            <path d={`M ${c - 2.5} ${stroke + 4.5} L ${c + 2.5} ${stroke + 4.5} L ${c} ${stroke + 1.5} Z`} fill={colors.accentLight} />
          )}
          {hasSchema && <circle cx={px} cy={py} r={1.6} fill={colors.accentLight} />}
        </svg>
      </div>
      <div
        onClick={() => canEnter && setEntryOpen(true)}
        className={ruleClass.readout}
        style={{ fontSize: readoutSize, cursor: canEnter ? 'text' : 'default', minHeight: readoutSize * 2.3 }}
      >
        <div>{readout.text}</div>
        <div style={{ color: colors.textDim }}>{readout.unit || '\u00a0'}</div>
      </div>
      {entryOpen && <ValueEntryPopover index={index} inverted={inverted} custom={props.entry} onClose={() => setEntryOpen(false)} />}
    </div>
  );
});
