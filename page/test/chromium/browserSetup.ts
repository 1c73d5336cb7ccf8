// Every Chromium test file closes the browser its cases shared (see browser.ts), and runs only its
// share of the cases when CTest split the file (see shard.ts): the others are skipped before they
// open anything.
import { afterAll, beforeEach } from 'vitest';
import { closeSharedChromium } from './browser';
import { inShard, parseShard, placeInFile } from './shard';

const shard = parseShard(process.env.MV7_CHROMIUM_SHARD);

beforeEach((context) => {
  if (!inShard(placeInFile(context.task), shard)) context.skip();
});
afterAll(closeSharedChromium);
