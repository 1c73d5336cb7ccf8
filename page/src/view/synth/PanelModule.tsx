// One module of the instrument view drawn from its table entry: the frame, its controls, the
// dimming rules, and its registration as a signal-flow node.
import { memo, useEffect, useRef, type ReactNode } from 'react';
import { P, type Part } from '../../params/paramIds';
import { EnvelopeEditor } from '../../controls/EnvelopeEditor';
import { CaptionLinesContext } from '../../controls/HintLabel';
import { ModuleFrame, type ModuleTone } from '../../controls/ModuleFrame';
import { OptionSelector } from '../../controls/OptionSelector';
import { RingKnob } from '../../controls/RingKnob';
import { TempoSyncRate } from '../../controls/TempoSyncRate';
import { VerticalSlider } from '../../controls/VerticalSlider';
import { useParamIndex, usePartInFocus } from '../../controls/paramHooks';
import { useParamStore } from '../../stores/paramStore';
import { usePrefsStore } from '../../stores/prefsStore';
import { useViewportStore, scaled } from '../../stores/viewportStore';
import { spacing, opacities } from '../../theme';
import { useFlowFrames } from './flowFrames';
import { kEnvKnob, kPatchKnob, type ControlSpec, type DimRule, type ModuleSpec } from './panelTables';

const kCompactSliderHeight = 50;

/** The option index of an enumerated parameter in the part in focus. */
export function useOptionIndex(upper: number, options: number): number {
  const index = useParamIndex(upper);
  return useParamStore((s) => {
    const v = s.values[index] ?? 0;
    return options > 1 ? Math.min(options - 1, Math.max(0, Math.round(v * (options - 1)))) : 0;
  });
}

function Dim({ rule, children }: { rule: DimRule; children: ReactNode }) {
  const dimmed = rule.when(useOptionIndex(rule.param, rule.options));
  return (
    <div data-dimmed={dimmed ? 'true' : 'false'} style={{ opacity: dimmed ? opacities.dimmed : 1, transition: 'opacity 120ms' }}>
      {children}
    </div>
  );
}

function BalanceKnob({ diameter }: { diameter?: number }) {
  const upperFirst = usePrefsStore((s) => s.toneTabOrder[0] === 'upper');
  return <RingKnob param={P.Balance} label={upperFirst ? 'UPPER / LOWER' : 'LOWER / UPPER'} inverted={upperFirst} diameter={diameter} />;
}

function sliderHeight(uiScale: number, compact: boolean): number {
  // Rows are sized so that sliders fill them at the default window; they grow towards 1240 px.
  return compact ? kCompactSliderHeight : scaled(60, 78, uiScale);
}

function Envelope({ env }: { env: 1 | 2 }) {
  const e = env === 1
    ? { a: P.Env1Attack, d: P.Env1Decay, s: P.Env1Sustain, r: P.Env1Release, kf: P.Env1KeyFollow, dyn: P.Env1DynamicsOn }
    : { a: P.Env2Attack, d: P.Env2Decay, s: P.Env2Sustain, r: P.Env2Release, kf: P.Env2KeyFollow, dyn: P.Env2DynamicsOn };
  const uiScale = useViewportStore((s) => s.controlScale);
  const compact = useViewportStore((s) => s.compact);
  // A narrow window leaves the four readouts under the envelope only a few pixels apart: the
  // columns beside it move closer instead.
  const narrow = useViewportStore((s) => s.isNarrowBreakpoint);
  return (
    <div style={{ display: 'flex', gap: narrow ? spacing.small : spacing.large, width: '100%', alignItems: 'flex-start' }}>
      <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: spacing.small }}>
        <EnvelopeEditor attack={e.a} decay={e.d} sustain={e.s} release={e.r} label={`ENV-${env}`} />
        <div style={{ display: 'flex', justifyContent: 'space-around' }}>
          <CaptionLinesContext.Provider value={0}>
          <RingKnob param={e.a} label="A" diameter={kEnvKnob} />
          <RingKnob param={e.d} label="D" diameter={kEnvKnob} />
          <RingKnob param={e.s} label="S" diameter={kEnvKnob} />
          <RingKnob param={e.r} label="R" diameter={kEnvKnob} />
          </CaptionLinesContext.Provider>
        </div>
      </div>
      <VerticalSlider param={e.kf} label={'KEY\nFOLLOW'} scale="none" height={sliderHeight(uiScale, compact)} />
      <OptionSelector param={e.dyn} label="DYNAMICS" />
    </div>
  );
}

function Control({ control }: { control: ControlSpec }) {
  const uiScale = useViewportStore((s) => s.controlScale);
  const compact = useViewportStore((s) => s.compact);
  switch (control.kind) {
    case 'slider':
      return <VerticalSlider param={control.param} label={control.label} scale={control.scale ?? 'none'} height={sliderHeight(uiScale, compact)} />;
    case 'knob': {
      const k = control.inverted === 'balance'
        ? <BalanceKnob diameter={control.diameter} />
        : <RingKnob param={control.param} label={control.label} diameter={control.diameter} />;
      return control.dim ? <Dim rule={control.dim}>{k}</Dim> : k;
    }
    case 'selector':
      return <OptionSelector param={control.param} label={control.label} icons={control.icons} displayOrder={control.displayOrder} />;
    case 'syncRate': {
      const c = (
        <TempoSyncRate rateParam={control.rate} syncParam={control.sync} divisionParam={control.division} label={control.label} kind={control.as} height={sliderHeight(uiScale, compact)} scale="none" diameter={kPatchKnob} />
      );
      return control.dim ? <Dim rule={control.dim}>{c}</Dim> : c;
    }
    case 'envelope':
      return <Envelope env={control.env} />;
    case 'syncStrip':
      return <OptionSelector param={P.VCOSync} label="SYNC" />;
  }
}

export const PanelModule = memo(function PanelModule({ layout, tone }: { layout: ModuleSpec; tone: ModuleTone }) {
  const part: Part = usePartInFocus();
  const flowId = `${part}:${layout.id}`;
  const box = useRef<HTMLDivElement>(null);
  const compact = useViewportStore((s) => s.compact);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    useFlowFrames.getState().register(flowId, el, layout.passive ?? false);
    return () => useFlowFrames.getState().unregister(flowId, el);
  }, [flowId, layout.passive]);
  return (
    <div
      ref={box}
      data-flow-id={flowId}
      data-flow-passive={layout.passive ? '' : undefined}
      data-module={layout.id}
      style={{ display: 'grid', gridTemplateColumns: 'minmax(0, 1fr)', minWidth: layout.minWidth ?? 0, minHeight: 0, transition: 'opacity 150ms' }}
    >
      <ModuleFrame
        title={layout.title}
        tone={tone}
        descriptor={layout.descriptor}
        bodyStyle={{ flexDirection: layout.column ? 'column' : 'row', alignItems: layout.column ? 'center' : 'flex-start', flexWrap: 'nowrap', justifyContent: 'space-evenly', gap: spacing.tight, padding: compact ? `${spacing.hair}px ${spacing.tight}px` : `${spacing.tight}px ${spacing.tight}px ${spacing.small}px`, flex: 1 }}
      >
        {/* Side by side, controls keep two caption lines so that their sliders stand in line; while
            compact, the patch row (no sliders) and a stacked module keep their height instead. */}
        <CaptionLinesContext.Provider value={compact && (tone === 'patch' || layout.column) ? 0 : 2}>
          {layout.controls.map((c, i) => (
            <Control key={i} control={c} />
          ))}
        </CaptionLinesContext.Provider>
      </ModuleFrame>
    </div>
  );
});
