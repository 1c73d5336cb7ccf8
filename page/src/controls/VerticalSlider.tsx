// The vertical slider: a dark slot with a metal thumb, scale marks beside it, the caption above
// and the readout below. Bipolar parameters light from the middle.
import { memo, useRef, useState } from 'react';
import { formatValue, type Readout } from '../params/conversions';
import { scaled, useViewportStore } from '../stores/viewportStore';
import { colors, fonts, sizes, spacing } from '../theme';
import { HintLabel } from './HintLabel';
import { ruleClass } from './sharedRules';
import { useModuleRegistration, useParamIndex, useParamView } from './paramHooks';
import { useDragControl } from './useDragControl';
import { ValueEntryPopover } from './ValueEntryPopover';

export type ScaleSide = 'left' | 'right' | 'both' | 'none';

export interface VerticalSliderProps {
  param: number;
  label: string;
  hintKey?: number | string;
  scale?: ScaleSide;
  editParam?: number;
  readout?: (value: number) => Readout;
  steps?: number;
  height?: number;
  /** Scale texts by mark (0 bottom … 10 top) in place of 0, 5, 10. */
  scaleLabels?: Readonly<Record<number, string>>;
}

const kThumbHeight = 12;
const kSlotWidth = 4;
const kFillWidth = 3;
const kMajor = 5.5;
const kMinor = 5;
const kScaleLabels: Record<number, string> = { 0: '0', 5: '5', 10: '10' };

function Scale({ height, side, labels = kScaleLabels }: { height: number; side: 'left' | 'right'; labels?: Readonly<Record<number, string>> }) {
  const marks = Array.from({ length: 11 }, (_, k) => k);
  const usable = height - kThumbHeight;
  const width = kMajor + 10;
  return (
    <svg width={width} height={height} aria-hidden="true" style={{ overflow: 'visible' }}>
      {marks.map((k) => {
        const y = kThumbHeight / 2 + usable * (1 - k / 10);
        const major = k % 5 === 0;
        const len = major ? kMajor : kMinor;
        const x0 = side === 'left' ? width - len : 0;
        return (
          <g key={k}>
            <line x1={x0} x2={x0 + len} y1={y} y2={y} stroke={colors.scaleMark} strokeWidth={major ? 1 : 0.6} />
            {labels[k] && (
              <text
                x={side === 'left' ? width - len - 1.5 : len + 1.5}
                y={y + 2.5}
                fontSize={sizes.meterScaleText}
                fontFamily={fonts.mono}
                fill={colors.textDim}
                textAnchor={side === 'left' ? 'end' : 'start'}
              >
                {labels[k]}
              </text>
            )}
          </g>
        );
      })}
    </svg>
  );
}

export const VerticalSlider = memo(function VerticalSlider(props: VerticalSliderProps) {
  const { label, scale = 'left' } = props;
  const index = useParamIndex(props.editParam ?? props.param);
  const view = useParamView(index);
  const uiScale = useViewportStore((s) => s.controlScale);
  const [entryOpen, setEntryOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const track = useRef<HTMLDivElement>(null);
  const moduleId = useModuleRegistration(root, index, 'slider');
  const hasSchema = view.meta !== undefined;
  // Continuous sliders snap to 0.001 (1001 positions).
  const steps = props.steps ?? (view.display.enumLabels ? view.display.enumLabels.length : 1001);
  const canEnter = hasSchema && !view.display.enumLabels && !props.readout;
  const width = sizes.sliderWidth * scaled(1, 1.3, uiScale);
  const height = (props.height ?? sizes.sliderHeight) * scaled(1, 1.3, uiScale);
  const handlers = useDragControl(track, {
    ...view,
    pixelsPerRange: height - kThumbHeight,
    steps,
    onEntry: canEnter ? () => setEntryOpen(true) : undefined,
  });
  const usable = height - kThumbHeight;
  const thumbTop = usable * (1 - view.value);
  const bipolar = view.display.bipolar ?? false;
  const fillFrom = bipolar ? usable / 2 : usable;
  const fillTop = Math.min(fillFrom, thumbTop) + kThumbHeight / 2;
  const fillHeight = Math.abs(fillFrom - thumbTop);
  const readout: Readout = !hasSchema
    ? { text: '—', unit: '' }
    : props.readout
      ? props.readout(view.value)
      : formatValue(view.meta!, view.display, view.value, { real: view.real });
  const labelSize = scaled(sizes.knobLabelSmall, sizes.knobLabelLarge, uiScale);
  const readoutSize = scaled(sizes.readoutSmall, sizes.readoutLarge, uiScale);

  return (
    <div
      ref={root}
      data-module-id={moduleId}
      className={ruleClass.controlColumn}
    >
      <HintLabel text={label} hintKey={props.hintKey ?? props.param} style={{ fontSize: labelSize, color: colors.text }} />
      <div style={{ display: 'flex', alignItems: 'stretch', gap: spacing.tight, opacity: hasSchema ? 1 : 0.4 }}>
        {(scale === 'left' || scale === 'both') && <Scale height={height} side="left" labels={props.scaleLabels} />}
        <div
          ref={track}
          role="slider"
          aria-orientation="vertical"
          aria-label={label.replace(/\n/g, ' ')}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(view.value * 100)}
          aria-valuetext={`${readout.text}${readout.unit ? ' ' + readout.unit : ''}`}
          aria-disabled={!hasSchema}
          tabIndex={hasSchema ? 0 : -1}
          {...handlers}
          style={{ position: 'relative', width, height, cursor: hasSchema ? 'ns-resize' : 'default', touchAction: 'none', outline: 'none' }}
        >
          <div
            className={ruleClass.sliderSlot}
            style={{
              left: (width - kSlotWidth) / 2,
              width: kSlotWidth,
              top: kThumbHeight / 2 - kSlotWidth / 2,
              height: usable + kSlotWidth,
              borderRadius: kSlotWidth / 2,
            }}
          />
          {hasSchema && (
            <div
              style={{
                position: 'absolute',
                left: (width - kFillWidth) / 2,
                width: kFillWidth,
                top: fillTop,
                height: fillHeight,
                background: colors.accent,
                borderRadius: kFillWidth / 2,
              }}
            />
          )}
          <div data-slider-thumb="" className={ruleClass.sliderThumb} style={{ width, top: thumbTop, height: kThumbHeight }}>
            <div className={ruleClass.sliderThumbLine} style={{ top: kThumbHeight / 2 - 0.5 }} />
          </div>
        </div>
        {(scale === 'right' || scale === 'both') && <Scale height={height} side="right" labels={props.scaleLabels} />}
      </div>
      <div
        onClick={() => canEnter && setEntryOpen(true)}
        className={ruleClass.readout}
        style={{ fontSize: readoutSize, cursor: canEnter ? 'text' : 'default' }}
      >
        <div>{readout.text}</div>
        <div style={{ color: colors.textDim }}>{readout.unit || '\u00a0'}</div>
      </div>
      {entryOpen && <ValueEntryPopover index={index} onClose={() => setEntryOpen(false)} />}
    </div>
  );
});
