// Text identifiers of panel modules and controls (the page's data-module-id), both ways.

import {
  P, type Part, isLowerTone, isUpperTone, kLowerToneOffset, kNumSlots, kSlotValues,
  slotBypassIndex, slotTypeIndex, slotValueIndex, toneIndexInPart,
} from './paramIds';

/** Tone parameters by upper index (the LFO-1 sync pair included). */
const toneNames: ReadonlyArray<[number, string]> = [
  [P.VCOKeyFollow, 'key-follow.amount'],
  [P.VCOKeyFollowSel, 'key-follow.sel'],
  [P.RevSelect, 'vco-1.rev'],
  [P.VCOModLFOAmount, 'vco-mod.lfo-amount'],
  [P.VCOModEnv1Amount, 'vco-mod.env-amount'],
  [P.VCO1ModMode, 'vco-mod.vco1-mode'],
  [P.VCO2ModMode, 'vco-mod.vco2-mode'],
  [P.XModManual, 'vco-mod.xmod-manual'],
  [P.XModEnv1Amount, 'vco-mod.xmod-env'],
  [P.XModPolarity, 'vco-mod.xmod-polarity'],
  [P.VCO1Range, 'vco-1.range'],
  [P.VCO1Wave, 'vco-1.wave'],
  [P.VCOSync, 'vco-1.sync'],
  [P.VCO2Range, 'vco-2.range'],
  [P.VCO2Wave, 'vco-2.wave'],
  [P.VCO2FineTune, 'vco-2.fine-tune'],
  [P.PulseWidth, 'pwm.width'],
  [P.PWMAmount, 'pwm.amount'],
  [P.PWMSource, 'pwm.source'],
  [P.PWMPolarity, 'pwm.polarity'],
  [P.VCOMix, 'mixer.balance'],
  [P.HPFCutoff, 'hpf.cutoff'],
  [P.VCFCutoff, 'vcf.cutoff'],
  [P.VCFResonance, 'vcf.resonance'],
  [P.VCFEnvSelect, 'vcf.env-sel'],
  [P.VCFEnvPolarity, 'vcf.env-polarity'],
  [P.VCFEnvAmount, 'vcf.env-amount'],
  [P.VCFLFOAmount, 'vcf.lfo-amount'],
  [P.VCFKeyFollow, 'vcf.key-follow'],
  [P.VCALevel, 'vca.level'],
  [P.VCALFOAmount, 'vca.lfo-amount'],
  [P.DynamicsTime, 'dynamics.time'],
  [P.DynamicsLevel, 'dynamics.level'],
  [P.EGReset, 'dynamics.eg-reset'],
  [P.Env1Attack, 'env-1.attack'],
  [P.Env1Decay, 'env-1.decay'],
  [P.Env1Sustain, 'env-1.sustain'],
  [P.Env1Release, 'env-1.release'],
  [P.Env1KeyFollow, 'env-1.key-follow'],
  [P.Env1DynamicsOn, 'env-1.dynamics'],
  [P.Env2Attack, 'env-2.attack'],
  [P.Env2Decay, 'env-2.decay'],
  [P.Env2Sustain, 'env-2.sustain'],
  [P.Env2Release, 'env-2.release'],
  [P.Env2KeyFollow, 'env-2.key-follow'],
  [P.Env2DynamicsOn, 'env-2.dynamics'],
  [P.LFO1Rate, 'lfo-1.rate'],
  [P.LFO1Wave, 'lfo-1.wave'],
  [P.LFO1Delay, 'lfo-1.delay'],
  [P.LFO1SyncOn, 'lfo-1.sync'],
  [P.LFO1SyncDiv, 'lfo-1.sync-div'],
];

const otherNames: ReadonlyArray<[number, string]> = [
  [P.MasterVolume, 'master-volume'],
  [P.MasterTune, 'master-tune'],
  [P.MasterDynamicsSens, 'master-dynamics-sens'],
  [P.KeyMode, 'key-mode'],
  [P.SplitPoint, 'split-point'],
  [P.Balance, 'balance'],
  [P.OctaveShift, 'oct-shift'],
  [P.AssignMode, 'assign-mode'],
  [P.UnisonDetune, 'unison-detune'],
  [P.HoldMode, 'hold-mode'],
  [P.PortamentoTime, 'glide'],
  [P.BendRange, 'bend-range'],
  [P.VCO1BendMode, 'vco1-bend-mode'],
  [P.VCO2BendMode, 'vco2-bend-mode'],
  [P.AftertouchSensitivity, 'after-touch-sens'],
  [P.LFO2Rate, 'lfo-2-rate'],
  [P.LFO2Mode, 'lfo-2-mode'],
  [P.LFO2SyncOn, 'lfo-2-sync'],
  [P.LFO2SyncDiv, 'lfo-2-sync-div'],
  [P.PatchVolume, 'patch-volume'],
  [P.StereoMode, 'stereo-mode'],
  [P.GlobalOversampling, 'oversampling'],
  [P.GlobalPolyphony, 'polyphony'],
  [P.EffectChainLock, 'effect-chain-lock'],
];

/** The lower part's copies of the patch-level playing controls: `param:lower:<name>`. */
const lowerPatchNames: ReadonlyArray<[number, string]> = [
  [P.LowerOctaveShift, 'oct-shift'],
  [P.LowerAssignMode, 'assign-mode'],
  [P.LowerUnisonDetune, 'unison-detune'],
  [P.LowerHoldMode, 'hold-mode'],
  [P.LowerPortamentoTime, 'glide'],
  [P.LowerBendRange, 'bend-range'],
  [P.LowerVCO1BendMode, 'vco1-bend-mode'],
  [P.LowerVCO2BendMode, 'vco2-bend-mode'],
  [P.LowerAftertouchSensitivity, 'after-touch-sens'],
  [P.LowerLFO2Rate, 'lfo-2-rate'],
  [P.LowerLFO2Mode, 'lfo-2-mode'],
  [P.LowerLFO2SyncOn, 'lfo-2-sync'],
  [P.LowerLFO2SyncDiv, 'lfo-2-sync-div'],
];

const toneNameByUpper = new Map(toneNames);
const lowerPatchNameByIndex = new Map(lowerPatchNames);
const lowerPatchIndexByName = new Map(lowerPatchNames.map(([i, n]) => [n, i] as const));
const toneUpperByName = new Map(toneNames.map(([i, n]) => [n, i] as const));
const otherNameByIndex = new Map(otherNames);
const otherIndexByName = new Map(otherNames.map(([i, n]) => [n, i] as const));

/** The tone parameter's upper index and its part, or null when the index is no tone parameter. */
function toneOf(index: number): { upper: number; part: Part } | null {
  if (isUpperTone(index) || index === P.LFO1SyncOn || index === P.LFO1SyncDiv) return { upper: index, part: 'upper' };
  if (isLowerTone(index)) return { upper: index - kLowerToneOffset, part: 'lower' };
  if (index === P.LowerLFO1SyncOn || index === P.LowerLFO1SyncDiv) return { upper: index - 2, part: 'lower' };
  return null;
}

/**
 * The identifier of a parameter's control. A lower-part index gives part "lower" unless a part is
 * named. Throws for indices outside the tables (a programming error).
 */
export function moduleIdForParam(index: number, part?: Part): string {
  const tone = toneOf(index);
  if (tone) {
    const name = toneNameByUpper.get(tone.upper);
    if (name !== undefined) return `param:${part ?? tone.part}:${name}`;
  }
  const other = otherNameByIndex.get(index);
  if (other !== undefined) return `param:${other}`;
  const lowerPatch = lowerPatchNameByIndex.get(index);
  if (lowerPatch !== undefined) return `param:lower:${lowerPatch}`;
  for (let s = 0; s < kNumSlots; s++) {
    if (index === slotTypeIndex(s)) return effectTypeModuleId(s);
    if (index === slotBypassIndex(s)) return effectBypassModuleId(s);
    for (let p = 0; p < kSlotValues; p++) if (index === slotValueIndex(s, p)) return effectValueModuleId(s, p);
  }
  throw new RangeError(`no module identifier for parameter ${index}`);
}

function checkSlot(slot: number): void {
  if (!Number.isInteger(slot) || slot < 0 || slot >= kNumSlots) throw new RangeError(`effect slot ${slot} out of range`);
}

export function effectTypeModuleId(slot: number): string {
  checkSlot(slot);
  return `effect:slot${slot}:type`;
}
export function effectBypassModuleId(slot: number): string {
  checkSlot(slot);
  return `effect:slot${slot}:bypass`;
}
export function effectValueModuleId(slot: number, p: number): string {
  checkSlot(slot);
  if (!Number.isInteger(p) || p < 0 || p >= kSlotValues) throw new RangeError(`slot value ${p} out of range`);
  return `effect:slot${slot}:p${p}`;
}

const tonePattern = /^param:(upper|lower):([a-z0-9.-]+)$/;
const effectPattern = /^effect:slot([0-4]):(type|bypass|p([0-7]))$/;
const otherPattern = /^param:([a-z0-9-]+)$/;

/** The parameter index an identifier names, or null for any other text. */
export function paramIndexForModuleId(id: string): number | null {
  let m = tonePattern.exec(id);
  if (m) {
    const upper = toneUpperByName.get(m[2]);
    if (upper === undefined) return m[1] === 'lower' ? lowerPatchIndexByName.get(m[2]) ?? null : null;
    return toneIndexInPart(upper, m[1] as Part);
  }
  m = effectPattern.exec(id);
  if (m) {
    const s = Number(m[1]);
    if (m[2] === 'type') return slotTypeIndex(s);
    if (m[2] === 'bypass') return slotBypassIndex(s);
    return slotValueIndex(s, Number(m[3]));
  }
  m = otherPattern.exec(id);
  if (m) return otherIndexByName.get(m[1]) ?? null;
  return null;
}

/** Every identifier with its index, for tests and the learn overlay's lookups. */
export function allModuleIds(): Array<[string, number]> {
  const out: Array<[string, number]> = [];
  for (const [upper] of toneNames) {
    for (const part of ['upper', 'lower'] as const) {
      const index = toneIndexInPart(upper, part);
      out.push([moduleIdForParam(index), index]);
    }
  }
  for (const [i] of otherNames) out.push([moduleIdForParam(i), i]);
  for (const [i] of lowerPatchNames) out.push([moduleIdForParam(i), i]);
  for (let s = 0; s < kNumSlots; s++) {
    out.push([effectTypeModuleId(s), slotTypeIndex(s)], [effectBypassModuleId(s), slotBypassIndex(s)]);
    for (let p = 0; p < kSlotValues; p++) out.push([effectValueModuleId(s, p), slotValueIndex(s, p)]);
  }
  return out;
}
