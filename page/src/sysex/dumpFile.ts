// Reading a dump file: a Standard MIDI File, raw SysEx or hex text becomes candidate message
// lists; the first with DAT data wins, then the one with the most complete APR snapshots, and
// otherwise the one that looks most like a dump gives its statistics to the diagnosis.
import { analyseApr, isComplete, type AprSnapshot } from './aprAnalysis';
import { analyseDat, type DatPayload } from './datAnalysis';
import { emptyStats, type DumpStats } from './dumpStats';
import { readSmfSysex } from './smfReader';
import { parseHexText, scanRawSysex } from './sysexScan';

export interface DecodedDump {
  dat: DatPayload[];
  stats: DumpStats;
  snapshots: AprSnapshot[];
}

const startsWithMThd = (b: Uint8Array) => b.length >= 4 && b[0] === 0x4d && b[1] === 0x54 && b[2] === 0x68 && b[3] === 0x64;
const utf8 = new TextDecoder('utf-8', { fatal: true });

function candidates(bytes: Uint8Array): Uint8Array[][] {
  if (startsWithMThd(bytes)) {
    try {
      // The raw scan stays a second candidate: it finds what a damaged track hides.
      return [readSmfSysex(bytes), scanRawSysex(bytes)];
    } catch {
      return [scanRawSysex(bytes)];
    }
  }
  const raw = scanRawSysex(bytes);
  if (raw.length > 0) return [raw];
  try {
    return [parseHexText(utf8.decode(bytes))];
  } catch {
    return [[]];
  }
}

const rank = (s: DumpStats) => (s.rolandDatFrames > 0 ? 2 : s.rolandOtherOpcodes.length > 0 ? 1 : 0);

export function decodeDumpFile(bytes: Uint8Array): DecodedDump {
  const analysed = candidates(bytes).map((messages) => {
    const stats = emptyStats();
    const dat = analyseDat(messages, stats);
    return { messages, stats, dat };
  });
  const withDat = analysed.find((c) => c.dat.length > 0);
  if (withDat) return { dat: withDat.dat, stats: withDat.stats, snapshots: [] };

  let best: DecodedDump | null = null;
  let bestComplete = 0;
  for (const c of analysed) {
    const snapshots = analyseApr(c.messages, c.stats);
    const complete = snapshots.filter(isComplete).length;
    if (complete > bestComplete) {
      best = { dat: [], stats: c.stats, snapshots };
      bestComplete = complete;
    }
  }
  if (best) return best;

  let likely = analysed[0];
  for (const c of analysed.slice(1)) {
    const better = rank(c.stats) > rank(likely.stats) || (rank(c.stats) === rank(likely.stats) && c.stats.sysexMessages > likely.stats.sysexMessages);
    if (better) likely = c;
  }
  return { dat: [], stats: likely.stats, snapshots: [] };
}
