// Seeded property runs: the seed is printed so a failure can be replayed with FC_SEED=<seed>.
import fc from 'fast-check';

export function fuzzParams(name: string): fc.Parameters<unknown> {
  const seed = process.env.FC_SEED ? Number(process.env.FC_SEED) : Date.now() % 0x7fffffff;
  console.log(`[fuzz] ${name}: seed ${seed}`);
  return { seed, numRuns: 400, interruptAfterTimeLimit: 4000 };
}
