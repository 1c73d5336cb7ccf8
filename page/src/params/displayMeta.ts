// How each parameter is shown and typed: unit, decimals, curve, wheel steps, option labels.
// Keyed by canonical (upper-part) index; lower-part parameters share their upper twin's entry.

import { P, canonicalIndex, slotBypassIndex, kNumSlots } from './paramIds';
import type { TaperName } from './taperTables';

export type CurveName = TaperName | 'log' | 'cube' | 'square' | 'lfo2Rate';

export interface DisplayAs {
  curve: CurveName;
  min: number;
  max: number;
}

export interface ParamDisplayMeta {
  unit?: string;
  decimals?: number;
  bipolar?: boolean;
  wheelStep?: number;
  wheelFineStep?: number;
  curve?: CurveName;
  displayNormalized?: boolean;
  displayAs?: DisplayAs;
  valueEntryRawOnly?: boolean;
  enumLabels?: readonly string[];
}

/** The schema entry the native side sends for each parameter. */
export interface ParamSchemaEntry {
  id: number;
  name: string;
  type?: 'bool' | 'int' | 'enum' | 'float';
  min: number;
  max: number;
  default: number;
  display_type?: number;
  rate?: string;
}

export interface SyncDivision {
  label: string;
  /** Length of one LFO cycle in quarter-note beats. */
  beats: number;
}

export const SyncDivisions: readonly SyncDivision[] = Object.freeze([
  { label: '8/1', beats: 32 }, { label: '4/1', beats: 16 }, { label: '2/1', beats: 8 },
  { label: '1/1', beats: 4 }, { label: '1/2.', beats: 3 }, { label: '1/2', beats: 2 },
  { label: '1/4.', beats: 1.5 }, { label: '1/2T', beats: 4 / 3 }, { label: '1/4', beats: 1 },
  { label: '1/8.', beats: 0.75 }, { label: '1/4T', beats: 2 / 3 }, { label: '1/8', beats: 0.5 },
  { label: '1/16.', beats: 0.375 }, { label: '1/8T', beats: 1 / 3 }, { label: '1/16', beats: 0.25 },
  { label: '1/32.', beats: 0.1875 }, { label: '1/16T', beats: 1 / 6 }, { label: '1/32', beats: 0.125 },
  { label: '1/64.', beats: 0.09375 }, { label: '1/32T', beats: 1 / 12 }, { label: '1/64', beats: 0.0625 },
  { label: '1/64T', beats: 1 / 24 },
]);

/** Rate in Hz of a synced LFO; the tempo comes from the host-tempo control (tempo / 1000). */
export function syncedRateHz(divisionIndex: number, hostTempoControl: number | undefined): number {
  const tempo = hostTempoControl !== undefined && hostTempoControl > 0 ? hostTempoControl * 1000 : 120;
  const d = SyncDivisions[Math.min(SyncDivisions.length - 1, Math.max(0, Math.round(divisionIndex)))];
  return tempo / 60 / d.beats;
}

const offOn = ['Off', 'On'] as const;
const onOff = ['On', 'Off'] as const;
const nrmInv = ['NRM', 'INV'] as const;
const bend = ['Wide', 'Norm', 'Off'] as const;
const syncLabels = SyncDivisions.map((d) => d.label);

/** The key-mode selector lists its options in this order of values. */
export const keyModeDisplayOrder: readonly number[] = [0, 3, 2, 1];

const table: Record<number, ParamDisplayMeta> = {
  [P.MasterVolume]: { unit: 'dB', decimals: 1, wheelStep: 1, wheelFineStep: 0.1 },
  [P.PatchVolume]: { unit: 'dB', decimals: 1, bipolar: true, wheelStep: 1, wheelFineStep: 0.1, valueEntryRawOnly: true },
  [P.MasterTune]: { unit: 'cents', decimals: 1, bipolar: true, wheelStep: 1, wheelFineStep: 0.1 },
  [P.MasterDynamicsSens]: { decimals: 2 },
  [P.SplitPoint]: { decimals: 0, valueEntryRawOnly: true },
  [P.Balance]: { decimals: 2, curve: 'balance', bipolar: true },
  [P.UnisonDetune]: { decimals: 2 },
  [P.PortamentoTime]: { unit: 'ms', decimals: 0, curve: 'glide' },
  [P.BendRange]: { unit: 'st', decimals: 1 },
  [P.AftertouchSensitivity]: { decimals: 2 },
  [P.LFO2Rate]: { unit: 'Hz', decimals: 2, curve: 'lfo2Rate' },
  [P.VCOKeyFollow]: { decimals: 2 },
  [P.VCO2FineTune]: { unit: 'cents', decimals: 1, curve: 'vco2Fine', bipolar: true, wheelStep: 1, wheelFineStep: 0.1 },
  [P.VCOMix]: { decimals: 2, bipolar: true },
  [P.HPFCutoff]: { unit: 'Hz', decimals: 0, curve: 'hpfCutoff' },
  [P.VCFCutoff]: { unit: 'Hz', decimals: 0, curve: 'vcfCutoff' },
  [P.VCFResonance]: { decimals: 2 },
  [P.VCFEnvAmount]: { decimals: 2, curve: 'vcfEnvAmount', displayNormalized: true },
  [P.VCFLFOAmount]: { decimals: 2, curve: 'vcfLfoAmount', displayNormalized: true },
  [P.VCFKeyFollow]: { decimals: 2 },
  [P.VCALevel]: { decimals: 2, curve: 'vcaLevel' },
  [P.VCALFOAmount]: { decimals: 2, curve: 'vcaLfoAmount' },
  [P.Env1Attack]: { unit: 'ms', decimals: 1, curve: 'env1Attack' },
  [P.Env1Decay]: { unit: 'ms', decimals: 1, curve: 'env1Decay', displayAs: { curve: 'env2Decay', min: 0.1, max: 20000 } },
  [P.Env1Sustain]: { decimals: 2, curve: 'envSustain' },
  [P.Env1Release]: { unit: 'ms', decimals: 1, curve: 'env1Release', displayAs: { curve: 'env2Release', min: 0.1, max: 20000 } },
  [P.Env1KeyFollow]: { decimals: 2 },
  [P.Env2Attack]: { unit: 'ms', decimals: 1, curve: 'env2Attack' },
  [P.Env2Decay]: { unit: 'ms', decimals: 1, curve: 'env2Decay' },
  [P.Env2Sustain]: { decimals: 2, curve: 'envSustain' },
  [P.Env2Release]: { unit: 'ms', decimals: 1, curve: 'env2Release' },
  [P.Env2KeyFollow]: { decimals: 2 },
  [P.LFO1Rate]: { unit: 'Hz', decimals: 2, curve: 'lfo1Rate' },
  [P.LFO1SyncDiv]: { enumLabels: syncLabels, wheelStep: 1, wheelFineStep: 1 },
  [P.LFO2SyncDiv]: { enumLabels: syncLabels, wheelStep: 1, wheelFineStep: 1 },
  [P.LFO1Delay]: { unit: 'ms', decimals: 0, curve: 'lfo1Delay' },
  [P.VCOModLFOAmount]: { unit: 'st', decimals: 2, curve: 'vcoModLfo' },
  [P.VCOModEnv1Amount]: { unit: 'st', decimals: 2, curve: 'vcoModEnv' },
  [P.PulseWidth]: { unit: '%', decimals: 1, curve: 'pulseWidth' },
  [P.PWMAmount]: { decimals: 2, curve: 'pwmAmount' },
  [P.XModManual]: { decimals: 2 },
  [P.XModEnv1Amount]: { decimals: 2 },
  [P.DynamicsLevel]: { decimals: 2 },
  [P.DynamicsTime]: { decimals: 2, curve: 'dynamicsTime' },

  // Option labels. The native side's own choice texts agree in order (and differ in spelling in
  // places; the page shows these).
  [P.KeyMode]: { enumLabels: ['Whole', 'Split-2', 'Split-1', 'Dual'] },
  [P.OctaveShift]: { enumLabels: ['-2', '-1', 'Norm', '+1', '+2'] },
  [P.AssignMode]: { enumLabels: ['Solo', 'Unison-1', 'Unison-2', 'Poly-1', 'Poly-2'] },
  [P.HoldMode]: { enumLabels: ['MIDI', 'On', 'Off'] },
  [P.VCO1BendMode]: { enumLabels: bend },
  [P.VCO2BendMode]: { enumLabels: bend },
  [P.LFO2Mode]: { enumLabels: ['VCO', 'VCF'] },
  [P.VCOKeyFollowSel]: { enumLabels: ['VCO-1', 'OFF', 'VCO-2'] },
  [P.VCO1ModMode]: { enumLabels: ['NRM', 'OFF', 'INV'] },
  [P.VCO2ModMode]: { enumLabels: ['NRM', 'OFF', 'INV'] },
  [P.VCO1Range]: { enumLabels: ["32'", "16'", "8'", "4'", "2'"] },
  [P.VCO2Range]: { enumLabels: ['LOW', "32'", "16'", "8'", "4'", "2'", 'HI'] },
  [P.VCO1Wave]: { enumLabels: ['Triangle', 'Sawtooth', 'Pulse', 'Square'] },
  [P.VCO2Wave]: { enumLabels: ['Triangle', 'Sawtooth', 'Pulse', 'Noise'] },
  [P.LFO1Wave]: { enumLabels: ['Triangle', 'Saw Up', 'Saw Down', 'Square', 'Random'] },
  [P.VCFEnvSelect]: { enumLabels: ['ENV-1', 'ENV-2'] },
  [P.VCFEnvPolarity]: { enumLabels: nrmInv },
  [P.PWMPolarity]: { enumLabels: nrmInv },
  [P.XModPolarity]: { enumLabels: nrmInv },
  [P.Env1DynamicsOn]: { enumLabels: onOff },
  [P.Env2DynamicsOn]: { enumLabels: onOff },
  [P.EGReset]: { enumLabels: onOff },
  [P.PWMSource]: { enumLabels: ['ENV-1', 'LFO-1', 'KBD'] },
  [P.VCOSync]: { enumLabels: ['Off', '1→2', '2→1'] },
  [P.GlobalOversampling]: { enumLabels: ['Off', '2x', '4x'] },
  [P.GlobalPolyphony]: { enumLabels: ['8', '12', '16', '20', '24'] },
  [P.StereoMode]: { enumLabels: ['Mix', 'Separate'] },
  [P.LFO1SyncOn]: { enumLabels: offOn },
  [P.LFO2SyncOn]: { enumLabels: offOn },
  [P.EffectChainLock]: { enumLabels: offOn },
};
for (let s = 0; s < kNumSlots; s++) table[slotBypassIndex(s)] = { enumLabels: offOn };

export const ParamDisplayMetaTable: Readonly<Record<number, ParamDisplayMeta>> = Object.freeze(table);

const noMeta: ParamDisplayMeta = Object.freeze({});

export function getDisplayMeta(index: number): ParamDisplayMeta {
  return ParamDisplayMetaTable[canonicalIndex(index)] ?? noMeta;
}
