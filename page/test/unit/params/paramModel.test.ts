import { describe, expect, it } from 'vitest';
import {
  P, PatchParamSet, ToneParamSet, canonicalIndex, effectTypeToValue, indexInPart, partnerIndex,
  paramNames, toneIndexInPart, valueToEffectType,
} from '../../../src/params/paramIds';
import {
  allModuleIds, effectValueModuleId, moduleIdForParam, paramIndexForModuleId,
} from '../../../src/params/moduleIds';
import { getDisplayMeta, syncedRateHz } from '../../../src/params/displayMeta';
import schemaDump from '../../fixtures/param-schema.json';

const schema = schemaDump as Array<{ id: number; name: string; type: string; max: number }>;

describe('index space', () => {
  it.each([
    // [index, canonical, partner, lower-in-focus of the canonical]
    [P.VCFCutoff, P.VCFCutoff, P.VCFCutoff + 49, P.VCFCutoff + 49],
    [P.VCFCutoff + 49, P.VCFCutoff, P.VCFCutoff, P.VCFCutoff + 49],
    [P.BendRange, P.BendRange, P.LowerBendRange, P.LowerBendRange],
    [P.LowerBendRange, P.BendRange, P.BendRange, P.LowerBendRange],
    [P.LFO1SyncOn, P.LFO1SyncOn, P.LowerLFO1SyncOn, P.LowerLFO1SyncOn],
    [P.LowerLFO1SyncDiv, P.LFO1SyncDiv, P.LFO1SyncDiv, P.LowerLFO1SyncDiv],
    [P.LowerLFO2SyncDiv, P.LFO2SyncDiv, P.LFO2SyncDiv, P.LowerLFO2SyncDiv],
    [P.MasterVolume, P.MasterVolume, null, P.MasterVolume],
    [P.KeyMode, P.KeyMode, null, P.KeyMode],
    [130, 130, null, 130],
  ])('index %i', (index, canonical, partner, lowerInFocus) => {
    expect(canonicalIndex(index)).toBe(canonical);
    expect(partnerIndex(index)).toBe(partner);
    expect(indexInPart(canonical, 'lower')).toBe(lowerInFocus);
    expect(indexInPart(canonical, 'upper')).toBe(canonical);
  });

  it('maps tone parameters and the LFO-1 sync pair into the lower part', () => {
    expect(toneIndexInPart(P.Env1Attack, 'lower')).toBe(P.Env1Attack + 49);
    expect(toneIndexInPart(P.LFO1SyncDiv, 'lower')).toBe(P.LowerLFO1SyncDiv);
  });

  it('has sets of the documented sizes without overlap', () => {
    expect(PatchParamSet).toHaveLength(3 + 11 + 4 + 11 + 4 + 45);
    expect(new Set(PatchParamSet).size).toBe(PatchParamSet.length);
    expect(ToneParamSet).toHaveLength(51);
    expect(PatchParamSet.filter((i) => ToneParamSet.includes(i))).toEqual([]);
    expect(PatchParamSet).not.toContain(P.MasterVolume);
  });

  it('converts effect types', () => {
    expect(effectTypeToValue(12)).toBeCloseTo(0.8, 12);
    expect(valueToEffectType(0.8)).toBe(12);
    expect(valueToEffectType(2)).toBe(15);
    expect(valueToEffectType(Number.NaN)).toBe(0);
  });

  it('has labels for every enumerated parameter, as many as the program has choices', () => {
    for (let i = 0; i < 189; i++) {
      const labels = getDisplayMeta(i).enumLabels;
      const isEffectType = i >= 117 && i <= 161 && (i - 117) % 9 === 0;
      if (schema[i].type === 'enum' && i !== P.RevSelect && i !== P.RevSelect + 49 && !isEffectType) {
        expect(labels?.length, `${i} ${schema[i].name} (${paramNames[i]})`).toBe(schema[i].max + 1);
      }
    }
  });

  it('computes the synced rate from the host tempo', () => {
    expect(syncedRateHz(8, 0.12)).toBeCloseTo(2, 12); // 1/4 at 120 BPM
    expect(syncedRateHz(0, 0)).toBeCloseTo(2 / 32, 12); // no tempo yet: 120
    expect(syncedRateHz(7, 0.09)).toBeCloseTo(1.5 / (4 / 3), 12); // 1/2T at 90
  });
});

describe('module identifiers', () => {
  it('round-trips every table entry', () => {
    const all = allModuleIds();
    expect(all).toHaveLength(51 * 2 + 24 + 13 + 5 * 10);
    for (const [id, index] of all) expect(paramIndexForModuleId(id), id).toBe(index);
    expect(new Set(all.map(([id]) => id)).size).toBe(all.length);
  });

  it.each([
    [P.VCFCutoff, undefined, 'param:upper:vcf.cutoff'],
    [P.VCFCutoff + 49, undefined, 'param:lower:vcf.cutoff'],
    [P.VCFCutoff + 49, 'upper' as const, 'param:upper:vcf.cutoff'],
    [P.LowerLFO1SyncDiv, undefined, 'param:lower:lfo-1.sync-div'],
    [P.PortamentoTime, undefined, 'param:glide'],
    [P.LowerPortamentoTime, undefined, 'param:lower:glide'],
    [P.LowerLFO2SyncDiv, undefined, 'param:lower:lfo-2-sync-div'],
    [P.Slot1Type + 9 * 2, undefined, 'effect:slot2:type'],
    [P.Slot1Bypass + 4, undefined, 'effect:slot4:bypass'],
  ])('parameter %i (part %s) is %s', (index, part, id) => {
    expect(moduleIdForParam(index, part)).toBe(id);
  });

  it.each([-1, 189, 377, 1000])('throws for index %i', (index) => {
    expect(() => moduleIdForParam(index)).toThrow(RangeError);
  });

  it('throws for slots and values outside the layout', () => {
    expect(() => effectValueModuleId(5, 0)).toThrow(RangeError);
    expect(() => effectValueModuleId(0, 8)).toThrow(RangeError);
    expect(() => effectValueModuleId(0.5, 1)).toThrow(RangeError);
  });

  it.each([
    'param:middle:vcf.cutoff', 'param:upper:vcf.nothing', 'effect:slot5:type', 'effect:slot0:p8',
    'param:glide ', 'param:upper:glide', 'param:lower:master-volume', 'param:', 'glide', '', 'param:upper:vcf.cutoff:x', 'param:toString', 'param:__proto__',
  ])('gives nothing for %j', (id) => {
    expect(paramIndexForModuleId(id)).toBeNull();
  });
});
