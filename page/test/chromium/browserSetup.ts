// Every Chromium test file closes the browser its cases shared (see browser.ts).
import { afterAll } from 'vitest';
import { closeSharedChromium } from './browser';

afterAll(closeSharedChromium);
