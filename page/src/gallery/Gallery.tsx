// Every control in its states, framed as on the instrument, for a person (and the browser tests)
// to look at.
import { useEffect, type ReactNode } from 'react';
import { P } from '../params/paramIds';
import { keyModeDisplayOrder } from '../params/displayMeta';
import { ControlTag } from '../bridge/tags';
import { useControlStore } from '../stores/controlStore';
import { useParamStore } from '../stores/paramStore';
import { colors, fonts, brushedMetal, sizes, spacing } from '../theme';
import { PartContext } from '../controls/paramHooks';
import { ModuleFrame, type ModuleTone } from '../controls/ModuleFrame';
import { ModuleClipboardSet, type ModuleDescriptor } from '../controls/logic/moduleClipboard';
import { RingKnob } from '../controls/RingKnob';
import { VerticalSlider } from '../controls/VerticalSlider';
import { OptionSelector } from '../controls/OptionSelector';
import { ToggleRow } from '../controls/ToggleRow';
import { TempoSyncRate } from '../controls/TempoSyncRate';
import { EnvelopeEditor } from '../controls/EnvelopeEditor';
import { PerformanceWheels } from '../controls/Wheels';
import { OutputMeter } from '../controls/OutputMeter';
import { DialogHost } from '../controls/DialogHost';
import { HintLabel } from '../controls/HintLabel';
import { usePrefsStore } from '../stores/prefsStore';

// The envelope modules are as wide as on the instrument, so the editor has room.
const kEnvModuleWidth = 260;

function Module(props: { title: string; tone: ModuleTone; descriptor?: ModuleDescriptor; children: ReactNode }) {
  return (
    <ModuleFrame title={props.title} tone={props.tone} descriptor={props.descriptor}>
      {props.children}
    </ModuleFrame>
  );
}

function Row({ children }: { children: ReactNode }) {
  return <div style={{ display: 'flex', gap: spacing.large, alignItems: 'flex-start', flexWrap: 'wrap' }}>{children}</div>;
}

/** A plausible patch so that rings, sliders and lamps show a range of states. */
function useDemoValues() {
  useEffect(() => {
    const s = useParamStore.getState();
    const set = (i: number, v: number) => s.setFromHost(i, v);
    set(P.VCFCutoff, 0.62);
    set(P.VCFResonance, 0.35);
    set(P.VCFEnvAmount, 0.48);
    set(P.VCO2FineTune, 0.58);
    set(P.VCOMix, 0.3);
    set(P.Env1Attack, 0.12);
    set(P.Env1Decay, 0.45);
    set(P.Env1Sustain, 0.55);
    set(P.Env1Release, 0.4);
    set(P.Env2Attack + 49, 0.35);
    set(P.Env2Decay + 49, 0.6);
    set(P.Env2Sustain + 49, 0.8);
    set(P.Env2Release + 49, 0.7);
    set(P.LFO2SyncOn, 1);
    set(P.LFO1Rate, 0.55);
    set(P.PulseWidth, 0.3);
    set(P.VCO1Wave, 2 / 3);
    set(P.GlobalOversampling, 0.5);
    set(P.KeyMode, 1);
    // A parameter without schema data: drawn disabled.
    useParamStore.setState((st) => {
      const metas = { ...st.metas };
      delete metas[P.XModManual];
      return { metas };
    });
    useControlStore.getState().updateMeter(ControlTag.HostTempo, 0.12);
    useControlStore.getState().updateMeter(ControlTag.OutMeterL, -0.5);
    useControlStore.getState().updateMeter(ControlTag.OutMeterR, -9);
    useControlStore.getState().updateMeter(ControlTag.ModWheel, 0.35);
  }, []);
}

export function Gallery() {
  useDemoValues();
  const lang = usePrefsStore((s) => s.lang);
  return (
    <div
      data-gallery=""
      style={{ minHeight: '100vh', padding: spacing.large * 2, background: colors.background, fontFamily: fonts.ui, color: colors.text }}
    >
      <div style={{ display: 'flex', alignItems: 'baseline', gap: spacing.large, marginBottom: spacing.large }}>
        <span style={{ fontWeight: 700, letterSpacing: '0.2em' }}>MORVA-7 CONTROLS</span>
        <HintLabel text="HINT" hintKey="hintLanguage" style={{ fontSize: sizes.knobLabelLarge }} />
        <span style={{ fontFamily: fonts.mono, fontSize: sizes.knobLabelLarge }}>{lang.toUpperCase()}</span>
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.large * 1.5, padding: spacing.large * 1.5, background: brushedMetal, borderRadius: sizes.panelRadius }}>
        <PartContext.Provider value="upper">
          <Row>
            <Module title="VCF" tone="upper" descriptor={ModuleClipboardSet.vcf}>
              <RingKnob param={P.VCFCutoff} label="CUTOFF" />
              <RingKnob param={P.VCFResonance} label="RES" />
              <OptionSelector param={P.VCFEnvPolarity} label="POL" icons />
              <RingKnob param={P.VCFEnvAmount} label="ENV" />
              <RingKnob param={P.VCFKeyFollow} label="KEY" />
            </Module>
            <Module title="VCO-2" tone="upper" descriptor={ModuleClipboardSet.vco2}>
              <OptionSelector param={P.VCO2Range} label="RANGE" />
              <RingKnob param={P.VCO2FineTune} label="FINE" />
              <OptionSelector param={P.VCO2Wave} label="WAVE" icons />
            </Module>
            <Module title="VCO-1" tone="upper" descriptor={ModuleClipboardSet.vco1}>
              <RingKnob param={P.XModManual} label={'XMOD\nMAN'} />
              <OptionSelector param={P.VCO1Wave} label="WAVE" icons />
              <OptionSelector param={P.VCOSync} label="SYNC" />
            </Module>
            <Module title="PWM" tone="upper" descriptor={ModuleClipboardSet.pwm}>
              <VerticalSlider param={P.PulseWidth} label="PW" scale="left" />
              <VerticalSlider param={P.PWMAmount} label="PWM" scale="both" />
            </Module>
            <Module title="MIXER" tone="upper" descriptor={ModuleClipboardSet.mixer}>
              <VerticalSlider param={P.VCOMix} label="MIX" scale="right" />
            </Module>
          </Row>
          <Row>
            <Module title="LFO-1" tone="upper" descriptor={ModuleClipboardSet.lfo1}>
              <TempoSyncRate rateParam={P.LFO1Rate} syncParam={P.LFO1SyncOn} divisionParam={P.LFO1SyncDiv} label="RATE" kind="slider" />
              <RingKnob param={P.LFO1Delay} label="DELAY" />
              <OptionSelector param={P.LFO1Wave} label="WAVE" icons />
            </Module>
            <div style={{ width: kEnvModuleWidth }}>
              <Module title="ENV-1" tone="upper" descriptor={ModuleClipboardSet.env1}>
                <EnvelopeEditor attack={P.Env1Attack} decay={P.Env1Decay} sustain={P.Env1Sustain} release={P.Env1Release} label="ENV-1" />
                <RingKnob param={P.Env1Attack} label="A" />
                <RingKnob param={P.Env1Decay} label="D" />
                <RingKnob param={P.Env1Sustain} label="S" />
                <RingKnob param={P.Env1Release} label="R" />
              </Module>
            </div>
          </Row>
        </PartContext.Provider>
        <PartContext.Provider value="lower">
          <Row>
            <div style={{ width: kEnvModuleWidth }}>
              <Module title="ENV-2" tone="lower" descriptor={ModuleClipboardSet.env2}>
                <EnvelopeEditor attack={P.Env2Attack} decay={P.Env2Decay} sustain={P.Env2Sustain} release={P.Env2Release} label="ENV-2" />
                <RingKnob param={P.Env2Attack} label="A" />
                <RingKnob param={P.Env2Decay} label="D" />
                <RingKnob param={P.Env2Sustain} label="S" />
                <RingKnob param={P.Env2Release} label="R" />
              </Module>
            </div>
            <Module title="VCA" tone="lower" descriptor={ModuleClipboardSet.vca}>
              <RingKnob param={P.VCALevel} label="LEVEL" />
              <RingKnob param={P.VCALFOAmount} label="LFO" inverted />
            </Module>
          </Row>
        </PartContext.Provider>
        <Row>
          <Module title="KEY MODE" tone="patch" descriptor={ModuleClipboardSet.keyMode}>
            <OptionSelector param={P.KeyMode} label="MODE" displayOrder={keyModeDisplayOrder} />
            <RingKnob param={P.SplitPoint} label="SPLIT" />
          </Module>
          <Module title="MOD & AFTER TOUCH" tone="patch" descriptor={ModuleClipboardSet.afterTouch}>
            <RingKnob param={P.AftertouchSensitivity} label={'AT\nSENS'} />
            <TempoSyncRate rateParam={P.LFO2Rate} syncParam={P.LFO2SyncOn} divisionParam={P.LFO2SyncDiv} label="RATE" kind="knob" />
            <OptionSelector param={P.LFO2Mode} label="MODE" />
          </Module>
          <Module title="MASTER" tone="patch" descriptor={ModuleClipboardSet.master}>
            <RingKnob param={P.MasterVolume} label="VOLUME" />
            <RingKnob param={P.MasterTune} label="TUNE" />
            <RingKnob param={P.PatchVolume} label={'PATCH\nVOL'} />
            <OutputMeter height={72} />
          </Module>
          <Module title="WHEELS" tone="patch">
            <PerformanceWheels />
          </Module>
          <Module title="SETTINGS" tone="patch">
            <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.medium }}>
              <ToggleRow param={P.GlobalOversampling} label="OVERSAMPLING" />
              <ToggleRow param={P.GlobalPolyphony} label="POLYPHONY" />
            </div>
          </Module>
        </Row>
      </div>
      <DialogHost />
    </div>
  );
}
