// Seeds of the fast-check runs: fixed by MV7_FUZZ_SEED when set, else fresh; always printed so a
// failing run can be repeated.
export function fuzzSeed(name: string): number {
  const fromEnv = Number(process.env.MV7_FUZZ_SEED);
  const seed = Number.isInteger(fromEnv) && process.env.MV7_FUZZ_SEED ? fromEnv : (Date.now() ^ (Math.random() * 0x7fffffff)) | 0;
  console.log(`[fuzz] ${name} seed=${seed} (repeat with MV7_FUZZ_SEED=${seed})`);
  return seed;
}
