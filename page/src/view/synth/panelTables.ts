// Which controls each module of the instrument view holds, as data: the tone panel's two rows,
// the patch-level modules and the master modules. The view draws these tables; nothing else
// decides which parameter a control edits.
import { P } from '../../params/paramIds';
import { keyModeDisplayOrder } from '../../params/displayMeta';
import { ModuleClipboardSet, type ModuleDescriptor } from '../../controls/logic/moduleClipboard';

/** Dimmed (opacity 0.4, still usable) while the enumerated parameter's option index passes `when`. */
export interface DimRule {
  param: number;
  options: number;
  when: (index: number) => boolean;
}

export type ControlSpec =
  | { kind: 'slider'; param: number; label: string; scale?: 'left' | 'right' | 'both' | 'none' }
  | { kind: 'knob'; param: number; label: string; diameter?: number; dim?: DimRule; inverted?: 'balance' }
  | { kind: 'selector'; param: number; label: string; icons?: boolean; displayOrder?: readonly number[] }
  | { kind: 'syncRate'; rate: number; sync: number; division: number; label: string; as: 'slider' | 'knob'; dim?: DimRule }
  | { kind: 'envelope'; env: 1 | 2 }
  | { kind: 'syncStrip' };

export interface ModuleSpec {
  /** Flow identifier (without the part). */
  id: string;
  title: string;
  descriptor?: ModuleDescriptor;
  controls: readonly ControlSpec[];
  /** Takes no part in the signal-flow overlay. */
  passive?: boolean;
  /** Width at least this many pixels. */
  minWidth?: number;
  /** Controls stacked top to bottom. */
  column?: boolean;
}

const slider = (param: number, label: string, scale: 'left' | 'right' | 'both' | 'none' = 'none'): ControlSpec => ({ kind: 'slider', param, label, scale });
const selector = (param: number, label: string, icons = false): ControlSpec => ({ kind: 'selector', param, label, icons });
const knob = (param: number, label: string, diameter?: number, dim?: DimRule): ControlSpec => ({ kind: 'knob', param, label, diameter, dim });

export const kToneKnob = 38;
export const kPatchKnob = 28;
export const kEnvKnob = 20;

const lfo1: ModuleSpec = {
  id: 'lfo-1', title: 'LFO-1', descriptor: ModuleClipboardSet.lfo1, controls: [
    { kind: 'syncRate', rate: P.LFO1Rate, sync: P.LFO1SyncOn, division: P.LFO1SyncDiv, label: 'RATE', as: 'slider' },
    slider(P.LFO1Delay, 'DELAY'),
    selector(P.LFO1Wave, 'WAVE FORM', true),
  ],
};
const vcoMod: ModuleSpec = {
  id: 'vco-mod', title: 'VCO MOD', descriptor: ModuleClipboardSet.vcoMod,
  controls: [slider(P.VCOModLFOAmount, 'LFO-1'), slider(P.VCOModEnv1Amount, 'ENV-1')],
};
const pwm: ModuleSpec = {
  id: 'pwm', title: 'PWM', descriptor: ModuleClipboardSet.pwm, controls: [
    slider(P.PulseWidth, 'PW'), slider(P.PWMAmount, 'PWM'), selector(P.PWMSource, 'SOURCE'), selector(P.PWMPolarity, 'POL', true),
  ],
};
const keyFollow: ModuleSpec = {
  id: 'key-follow', title: 'KEY FOLLOW', descriptor: ModuleClipboardSet.keyFollow,
  controls: [slider(P.VCOKeyFollow, 'KYBD'), selector(P.VCOKeyFollowSel, 'VCO SEL')],
};
const vco1: ModuleSpec = {
  id: 'vco-1', title: 'VCO-1', descriptor: ModuleClipboardSet.vco1, controls: [
    slider(P.XModManual, 'XMOD\nMAN'), slider(P.XModEnv1Amount, 'XMOD\nENV'), selector(P.XModPolarity, 'XMOD\nPOL', true),
    selector(P.VCO1ModMode, 'MOD'), selector(P.VCO1Range, 'RANGE'), selector(P.VCO1Wave, 'WAVE FORM', true),
  ],
};
const vco2: ModuleSpec = {
  id: 'vco-2', title: 'VCO-2', descriptor: ModuleClipboardSet.vco2, controls: [
    selector(P.VCO2ModMode, 'MOD'), selector(P.VCO2Range, 'RANGE'), knob(P.VCO2FineTune, 'TUNE', kToneKnob), selector(P.VCO2Wave, 'WAVE FORM', true),
  ],
};
const mixer: ModuleSpec = {
  id: 'mixer', title: 'MIXER', descriptor: ModuleClipboardSet.mixer,
  controls: [knob(P.VCOMix, 'MIX 1/2', kToneKnob), { kind: 'syncStrip' }], column: true,
};
const hpf: ModuleSpec = { id: 'hpf', title: 'HPF', descriptor: ModuleClipboardSet.hpf, controls: [slider(P.HPFCutoff, 'FREQ')], minWidth: 72 };
const vcf: ModuleSpec = {
  id: 'vcf', title: 'VCF', descriptor: ModuleClipboardSet.vcf, controls: [
    slider(P.VCFCutoff, 'FREQ'), slider(P.VCFResonance, 'RES'), selector(P.VCFEnvSelect, 'ENV'), selector(P.VCFEnvPolarity, 'POL', true),
    slider(P.VCFEnvAmount, 'ENV'), slider(P.VCFLFOAmount, 'LFO-1'), slider(P.VCFKeyFollow, 'KEY\nFOLLOW'),
  ],
};
const vca: ModuleSpec = {
  id: 'vca', title: 'VCA', descriptor: ModuleClipboardSet.vca,
  controls: [slider(P.VCALevel, 'ENV-2\nLEVEL'), slider(P.VCALFOAmount, 'LFO-1')],
};
const dynamics: ModuleSpec = {
  id: 'dynamics', title: 'DYNAMICS', descriptor: ModuleClipboardSet.dynamics,
  controls: [slider(P.DynamicsTime, 'TIME'), slider(P.DynamicsLevel, 'LEVEL'), selector(P.EGReset, 'ENV\nRESET')],
};
const env1: ModuleSpec = { id: 'env-1', title: 'ENV-1', descriptor: ModuleClipboardSet.env1, controls: [{ kind: 'envelope', env: 1 }] };
const env2: ModuleSpec = { id: 'env-2', title: 'ENV-2', descriptor: ModuleClipboardSet.env2, controls: [{ kind: 'envelope', env: 2 }] };

export interface RowSpec {
  /** Cells and their width proportions; a group is a nested row. */
  cells: ReadonlyArray<{ flex: number; modules: readonly ModuleSpec[]; split?: readonly number[] }>;
}

export const toneRows: readonly RowSpec[] = [
  { cells: [{ flex: 1.1, modules: [lfo1] }, { flex: 0.8, modules: [vcoMod] }, { flex: 1.45, modules: [pwm] }, { flex: 6.05, modules: [keyFollow, vco1, vco2, mixer], split: [1, 2.25, 1.75, 0.7] }] },
  { cells: [{ flex: 0.72, modules: [hpf] }, { flex: 2.6, modules: [vcf] }, { flex: 1.0, modules: [vca] }, { flex: 6.0, modules: [dynamics, env1, env2], split: [1.1, 2.45, 2.45] }] },
];

const assignModeOptions = 5;
const keyModeOptions = 4;

export const masterModules: readonly ModuleSpec[] = [
  {
    id: 'master', title: 'MASTER', descriptor: ModuleClipboardSet.master, passive: true, controls: [
      knob(P.MasterTune, 'TUNE', kPatchKnob), knob(P.MasterDynamicsSens, 'DYN\nSENS', kPatchKnob), selector(P.StereoMode, 'STEREO'),
    ],
  },
  {
    id: 'key-mode', title: 'KEY MODE', descriptor: ModuleClipboardSet.keyMode, passive: true, controls: [
      { kind: 'selector', param: P.KeyMode, label: 'MODE', displayOrder: keyModeDisplayOrder },
      // Split-1 (option 2) is the only mode that uses the split point.
      knob(P.SplitPoint, 'SPLIT\nPOINT', kPatchKnob, { param: P.KeyMode, options: keyModeOptions, when: (i) => i !== 2 }),
    ],
  },
  {
    id: 'balance', title: 'BALANCE', descriptor: ModuleClipboardSet.balance, passive: true, controls: [
      { kind: 'knob', param: P.Balance, label: 'BALANCE', diameter: kPatchKnob, inverted: 'balance', dim: { param: P.KeyMode, options: keyModeOptions, when: (i) => i === 0 } },
    ],
  },
];

export const patchModules: readonly ModuleSpec[] = [
  { id: 'oct-shift', title: 'OCT SHIFT', descriptor: ModuleClipboardSet.octShift, passive: true, controls: [selector(P.OctaveShift, 'SHIFT')] },
  {
    id: 'assign-mode', title: 'ASSIGN MODE', descriptor: ModuleClipboardSet.assignMode, passive: true, controls: [
      selector(P.AssignMode, 'ASSIGN'),
      // Solo (0) and Poly-1 (3) have no unison to detune.
      knob(P.UnisonDetune, 'UNISON\nDETUNE', kPatchKnob, { param: P.AssignMode, options: assignModeOptions, when: (i) => i === 0 || i === 3 }),
      selector(P.HoldMode, 'HOLD'),
    ],
  },
  { id: 'glide', title: 'GLIDE', descriptor: ModuleClipboardSet.glide, controls: [knob(P.PortamentoTime, 'TIME', kPatchKnob)] },
  {
    id: 'pitch-bend', title: 'PITCH BEND', descriptor: ModuleClipboardSet.pitchBend, controls: [
      knob(P.BendRange, 'SENS', kPatchKnob), selector(P.VCO1BendMode, 'VCO-1'), selector(P.VCO2BendMode, 'VCO-2'),
    ],
  },
  {
    id: 'after-touch', title: 'MOD & AFTER TOUCH', descriptor: ModuleClipboardSet.afterTouch, controls: [
      knob(P.AftertouchSensitivity, 'SENS', kPatchKnob), selector(P.LFO2Mode, 'SELECT'),
      // LFO-2's rate only matters for the vibrato (destination VCO, option 0).
      { kind: 'syncRate', rate: P.LFO2Rate, sync: P.LFO2SyncOn, division: P.LFO2SyncDiv, label: 'LFO-2\nRATE', as: 'knob', dim: { param: P.LFO2Mode, options: 2, when: (i) => i === 1 } },
    ],
  },
];

/** The eight columns of the patch rows. */
export const patchRowProportions = [1.7, 1.0, 0.9, 1.0, 1.55, 0.95, 1.4, 1.5] as const;
