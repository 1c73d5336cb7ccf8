// A rate control with its SYNC button (LFO-1 RATE slider, LFO-2 RATE knob). While sync is on the
// control edits the division and reads the division and the synced rate.
import { memo, useCallback, useRef } from 'react';
import { SyncDivisions, syncedRateHz } from '../params/displayMeta';
import type { Readout } from '../params/conversions';
import { ControlTag } from '../bridge/tags';
import { useControlStore } from '../stores/controlStore';
import { useParamStore } from '../stores/paramStore';
import { colors, sizes, spacing } from '../theme';
import { useCompactSize } from '../stores/viewportStore';
import { buttonStyle } from './OptionSelector';
import { ruleClass } from './sharedRules';
import { useModuleRegistration, useParamIndex, useParamView } from './paramHooks';
import { RingKnob } from './RingKnob';
import { VerticalSlider } from './VerticalSlider';

export interface TempoSyncRateProps {
  rateParam: number;
  syncParam: number;
  divisionParam: number;
  label: string;
  kind: 'slider' | 'knob';
  /** Slider height and scale side, as for the vertical slider. */
  height?: number;
  scale?: 'left' | 'right' | 'both' | 'none';
  /** Knob diameter, as for the ring knob. */
  diameter?: number;
}

export function syncedReadout(v: number, hostTempo: number | undefined): Readout {
  const i = Math.round(Math.min(1, Math.max(0, v)) * (SyncDivisions.length - 1));
  return { text: SyncDivisions[i].label, unit: `${syncedRateHz(i, hostTempo).toFixed(2)} Hz` };
}

export const TempoSyncRate = memo(function TempoSyncRate(props: TempoSyncRateProps) {
  const syncIndex = useParamIndex(props.syncParam);
  const sync = useParamView(syncIndex);
  const syncOn = sync.value >= 0.5;
  const syncButton = useRef<HTMLButtonElement>(null);
  const syncModuleId = useModuleRegistration(syncButton, syncIndex, 'button');
  const tempo = useControlStore((s) => s.levels[ControlTag.HostTempo]);
  const buttonHeight = useCompactSize(sizes.selectorButtonHeight, sizes.selectorButtonHeightCompact);
  const gap = useCompactSize(spacing.small, spacing.tight);
  const readout = useCallback((v: number) => syncedReadout(v, tempo), [tempo]);
  const toggle = () => {
    if (!sync.meta) return;
    const store = useParamStore.getState();
    store.beginGesture(syncIndex);
    store.setFromUI(syncIndex, syncOn ? 0 : 1);
    store.endGesture(syncIndex);
  };
  const control =
    props.kind === 'slider' ? (
      <VerticalSlider
        param={props.rateParam}
        label={props.label}
        editParam={syncOn ? props.divisionParam : undefined}
        readout={syncOn ? readout : undefined}
        steps={syncOn ? SyncDivisions.length : undefined}
        height={props.height}
        scale={props.scale}
      />
    ) : (
      <RingKnob
        param={props.rateParam}
        label={props.label}
        editParam={syncOn ? props.divisionParam : undefined}
        readout={syncOn ? readout : undefined}
        steps={syncOn ? SyncDivisions.length : undefined}
        diameter={props.diameter}
      />
    );
  return (
    <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap }}>
      {control}
      <button
        ref={syncButton}
        type="button"
        data-module-id={syncModuleId}
        aria-pressed={syncOn}
        aria-label={`${props.label} sync`}
        disabled={!sync.meta}
        onClick={toggle}
        className={ruleClass.optionButton}
        style={{ ...buttonStyle(syncOn, sync.meta !== undefined, sizes.selectorButtonWidth * 0.8, buttonHeight), color: syncOn ? colors.ledOnText : colors.ledOffText }}
      >
        SYNC
      </button>
    </div>
  );
});
