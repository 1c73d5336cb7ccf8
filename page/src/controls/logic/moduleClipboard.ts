// Copy and paste of a module's settings as a small JSON document. Paste is parsed and planned
// completely before anything is written; a document that does not fit changes nothing.

import { P } from '../../params/paramIds';
import { getDisplayMeta } from '../../params/displayMeta';
import { realToValue, valueToReal, type RangeMeta } from '../../params/conversions';

export interface ModuleDescriptor {
  title: string;
  kind: string;
  /** Upper-part indices, in order. */
  params: readonly number[];
}

const d = (title: string, kind: string, params: number[]): ModuleDescriptor => ({ title, kind, params });

export const ModuleClipboardSet = {
  lfo1: d('LFO-1', 'lfo-1', [P.LFO1Rate, P.LFO1Delay, P.LFO1Wave, P.LFO1SyncOn, P.LFO1SyncDiv]),
  vcoMod: d('VCO MOD', 'vco-mod', [P.VCOModLFOAmount, P.VCOModEnv1Amount]),
  pwm: d('PWM', 'pwm', [P.PulseWidth, P.PWMAmount, P.PWMSource, P.PWMPolarity]),
  keyFollow: d('KEY FOLLOW', 'key-follow', [P.VCOKeyFollow, P.VCOKeyFollowSel]),
  vco1: d('VCO-1', 'vco-1', [P.XModManual, P.XModEnv1Amount, P.XModPolarity, P.VCO1ModMode, P.VCO1Range, P.VCO1Wave]),
  vco2: d('VCO-2', 'vco-2', [P.VCO2ModMode, P.VCO2Range, P.VCO2FineTune, P.VCO2Wave]),
  mixer: d('MIXER', 'mixer', [P.VCOMix]),
  hpf: d('HPF', 'hpf', [P.HPFCutoff]),
  vcf: d('VCF', 'vcf', [P.VCFCutoff, P.VCFResonance, P.VCFEnvSelect, P.VCFEnvPolarity, P.VCFEnvAmount, P.VCFLFOAmount, P.VCFKeyFollow]),
  vca: d('VCA', 'vca', [P.VCALevel, P.VCALFOAmount]),
  dynamics: d('DYNAMICS', 'dynamics', [P.DynamicsTime, P.DynamicsLevel, P.EGReset]),
  env1: d('ENV-1', 'env', [P.Env1Attack, P.Env1Decay, P.Env1Sustain, P.Env1Release, P.Env1KeyFollow, P.Env1DynamicsOn]),
  env2: d('ENV-2', 'env', [P.Env2Attack, P.Env2Decay, P.Env2Sustain, P.Env2Release, P.Env2KeyFollow, P.Env2DynamicsOn]),
  master: d('MASTER', 'master', [P.MasterTune, P.MasterDynamicsSens, P.StereoMode]),
  keyMode: d('KEY MODE', 'key-mode', [P.KeyMode, P.SplitPoint]),
  balance: d('BALANCE', 'balance', [P.Balance]),
  octShift: d('OCT SHIFT', 'oct-shift', [P.OctaveShift]),
  assignMode: d('ASSIGN MODE', 'assign-mode', [P.AssignMode, P.UnisonDetune, P.HoldMode]),
  glide: d('GLIDE', 'glide', [P.PortamentoTime]),
  pitchBend: d('PITCH BEND', 'pitch-bend', [P.BendRange, P.VCO1BendMode, P.VCO2BendMode]),
  afterTouch: d('MOD & AFTER TOUCH', 'after-touch', [P.AftertouchSensitivity, P.LFO2Mode, P.LFO2Rate, P.LFO2SyncOn, P.LFO2SyncDiv]),
} as const satisfies Record<string, ModuleDescriptor>;

export const kModuleFormat = 'morva7-module';

export interface ModuleEntry {
  id: number;
  value: number;
}

export interface ModuleDocument {
  kind: string;
  params: ModuleEntry[];
}

const clamp01 = (v: number) => (v > 0 ? (v < 1 ? v : 1) : 0);

/** The clipboard text of a module: its kind and each parameter's normalised value in the part in focus. */
export function moduleClipboardText(descriptor: ModuleDescriptor, valueOf: (upper: number) => number | undefined): string {
  return JSON.stringify(
    {
      format: kModuleFormat,
      version: 1,
      kind: descriptor.kind,
      params: descriptor.params.map((id) => ({ id, value: clamp01(valueOf(id) ?? 0) })),
    },
    null,
    2,
  );
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Reads a module document; null when the text is not one. Values are clamped (non-numbers 0). */
export function parseModuleClipboard(text: string): ModuleDocument | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(doc) || doc.format !== kModuleFormat) return null;
  if (typeof doc.kind !== 'string' || doc.kind.length === 0 || !Array.isArray(doc.params)) return null;
  const params: ModuleEntry[] = [];
  for (const p of doc.params) {
    if (!isObject(p) || typeof p.id !== 'number' || !Number.isFinite(p.id)) return null;
    const value = typeof p.value === 'number' && Number.isFinite(p.value) ? clamp01(p.value) : 0;
    params.push({ id: Math.round(p.id), value });
  }
  return { kind: doc.kind, params };
}

/**
 * The normalised values to write into the module's parameters (upper indices, in order), or null
 * when the document does not fit this module. A value from a different parameter (ENV-1 pasted into
 * ENV-2) is carried over through its real value.
 */
export function planModulePaste(
  descriptor: ModuleDescriptor,
  doc: ModuleDocument,
  schemaOf: (index: number) => RangeMeta | undefined,
): number[] | null {
  if (doc.kind !== descriptor.kind || doc.params.length !== descriptor.params.length) return null;
  const out: number[] = [];
  for (let i = 0; i < descriptor.params.length; i++) {
    const target = descriptor.params[i];
    const { id, value } = doc.params[i];
    if (id === target) {
      out.push(value);
      continue;
    }
    const from = schemaOf(id);
    const to = schemaOf(target);
    if (!from || !to) return null;
    out.push(clamp01(realToValue(to, getDisplayMeta(target), valueToReal(from, getDisplayMeta(id), value))));
  }
  return out;
}
