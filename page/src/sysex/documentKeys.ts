// The keys under which patch documents store parameters (the native key tables' spelling): the
// 25 performance keys an MKS-80 patch carries, and a tone's 49 keys plus its LFO-1 sync pair.
import { P, kLowerPatchOffset } from '../params/paramIds';

const blockKeys: ReadonlyArray<readonly [string, number]> = [
  ['octaveShift', P.OctaveShift], ['assignMode', P.AssignMode], ['unisonDetune', P.UnisonDetune],
  ['holdMode', P.HoldMode], ['portamentoTime', P.PortamentoTime], ['bendRange', P.BendRange],
  ['vco1BendMode', P.VCO1BendMode], ['vco2BendMode', P.VCO2BendMode],
  ['aftertouchSensitivity', P.AftertouchSensitivity], ['lfo2Rate', P.LFO2Rate], ['lfo2Mode', P.LFO2Mode],
];

/** Key and index of each performance parameter of an MKS-80 patch. */
export const performanceKeys: ReadonlyArray<readonly [key: string, index: number]> = [
  ['patch.keyMode', P.KeyMode], ['patch.splitPoint', P.SplitPoint], ['patch.balance', P.Balance],
  ...blockKeys.map(([k, i]) => [`patch.${k}`, i] as const),
  ...blockKeys.map(([k, i]) => [`patch.lower.${k}`, i + kLowerPatchOffset] as const),
];

/** Key and upper-part index of each tone parameter. */
export const toneKeys: ReadonlyArray<readonly [key: string, index: number]> = [
  ['rev.select', 17], ['keyFollow.vco', 18], ['keyFollow.vcoTarget', 19], ['vco1.modMode', 20], ['vco1.range', 21],
  ['vco1.wave', 22], ['vco2.modMode', 23], ['vco2.range', 24], ['vco2.wave', 25], ['vco2.fineTune', 26],
  ['vco.mix', 27], ['hpf.cutoff', 28], ['vcf.cutoff', 29], ['vcf.resonance', 30], ['vcf.envSelect', 31],
  ['vcf.envPolarity', 32], ['vcf.envAmount', 33], ['vcf.lfoAmount', 34], ['vcf.keyFollow', 35], ['vca.level', 36],
  ['vca.lfoAmount', 37], ['env1.attack', 38], ['env1.decay', 39], ['env1.sustain', 40], ['env1.release', 41],
  ['env1.keyFollow', 42], ['env1.dynamics', 43], ['env2.attack', 44], ['env2.decay', 45], ['env2.sustain', 46],
  ['env2.release', 47], ['env2.keyFollow', 48], ['env2.dynamics', 49], ['lfo1.rate', 50], ['lfo1.wave', 51],
  ['lfo1.delay', 52], ['vcoMod.lfoAmount', 53], ['vcoMod.env1Amount', 54], ['pwm.pulseWidth', 55],
  ['pwm.amount', 56], ['pwm.source', 57], ['pwm.polarity', 58], ['xmod.manual', 59], ['xmod.env1Amount', 60],
  ['xmod.polarity', 61], ['sync.mode', 62], ['dynamics.time', 63], ['dynamics.level', 64], ['eg.reset', 65],
  ['lfo1.sync', P.LFO1SyncOn], ['lfo1.syncDiv', P.LFO1SyncDiv],
];

/** Patch-level values a page-built document holds beside the performance. */
export function patchDefaults(): Record<string, number> {
  const out: Record<string, number> = {
    'patch.tune': 0.5, 'patch.dynamicsSens': 1, 'patch.volume': 0.5, 'patch.stereoMode': 0,
    'patch.lfo2Sync': 0, 'patch.lfo2SyncDiv': 8 / 21, 'patch.lower.lfo2Sync': 0, 'patch.lower.lfo2SyncDiv': 8 / 21,
  };
  for (let n = 1; n <= 5; n++) {
    out[`patch.fx${n}.type`] = 0;
    for (let p = 0; p < 8; p++) out[`patch.fx${n}.p${p}`] = 0;
  }
  return out;
}
