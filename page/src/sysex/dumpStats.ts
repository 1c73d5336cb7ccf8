// What reading a dump found: the counts shown in the diagnosis when nothing could be used.

export interface DumpStats {
  sysexMessages: number;
  rolandDatFrames: number;
  acceptedDatFrames: number;
  rejectedBadLength: number;
  checksumMismatches: number;
  /** Two upper-case hex digits, or "00 XX YY" for a three-byte id; each once. */
  foreignManufacturerIds: string[];
  /** Roland opcodes other than DAT; each once. */
  rolandOtherOpcodes: number[];
  datFormatTypes: number[];
  pgrMessages: number;
  aprMessages: number;
  snapshotsTotal: number;
  snapshotsIncomplete: number;
  snapshotsInvalid: number;
  snapshotsDuplicate: number;
  setsTotal: number;
  setsEmpty: number;
  setsInvalid: number;
}

export function emptyStats(): DumpStats {
  return {
    sysexMessages: 0, rolandDatFrames: 0, acceptedDatFrames: 0, rejectedBadLength: 0, checksumMismatches: 0,
    foreignManufacturerIds: [], rolandOtherOpcodes: [], datFormatTypes: [],
    pgrMessages: 0, aprMessages: 0, snapshotsTotal: 0, snapshotsIncomplete: 0, snapshotsInvalid: 0, snapshotsDuplicate: 0,
    setsTotal: 0, setsEmpty: 0, setsInvalid: 0,
  };
}

export function addOnce<T>(list: T[], value: T): void {
  if (!list.includes(value)) list.push(value);
}
