// Why a file gave nothing to import, as a message key and its placeholders.
import type { UiTextKey } from '../texts/uiTexts';
import type { DumpStats } from './dumpStats';

const kIpr = 0x36;

export interface Diagnosis {
  key: UiTextKey;
  vars?: Record<string, string>;
}

export function diagnose(stats: DumpStats): Diagnosis {
  if (stats.sysexMessages === 0) return { key: 'sysexImportNoDat' };
  if (stats.rolandDatFrames > 0) return { key: 'sysexImportDatUnusable' };
  if (stats.aprMessages > 0 || stats.pgrMessages > 0) return { key: 'sysexImportAprUnusable' };
  if (stats.rolandOtherOpcodes.length > 0) {
    return { key: stats.rolandOtherOpcodes.every((op) => op === kIpr) ? 'sysexImportIprOnly' : 'sysexImportNoDatInSysex' };
  }
  if (stats.foreignManufacturerIds.length > 0) {
    return { key: 'sysexImportForeignManufacturer', vars: { ids: stats.foreignManufacturerIds.join(', ') } };
  }
  return { key: 'sysexImportNoDatInSysex' };
}
