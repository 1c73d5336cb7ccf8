// FakeHost: plays the native side for the built page in Chromium. It installs the host's
// message channel before the page runs, records every message the page posts (with the page's
// clock), answers RequestInit with the initial state (scripted: delays, drops, errors), gives
// each SPVFUI its 12-byte ParamRealValue, and sends the same script calls the native side sends.
// Schema and real values come from the program's own dumps. Test fixture only: never built
// into the page.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { LibraryPeer, type LibraryScript } from './fakeLibraryPeer';

export interface DumpEntry {
  id: number;
  name: string;
  type?: string;
  min: number;
  max: number;
  default: number;
  display_type?: number;
  rate?: string;
  default_normalized: number;
}
export interface CurveEntry {
  id: number;
  real: number[];
  default: number;
}

export interface Dumps {
  schema: DumpEntry[];
  curves: CurveEntry[];
}

export function loadDumps(): Dumps {
  const schemaPath = process.env.MV7_DUMP_SCHEMA_PATH;
  const curvesPath = process.env.MV7_DUMP_CURVES_PATH;
  if (!schemaPath || !curvesPath) throw new Error('MV7_DUMP_SCHEMA_PATH and MV7_DUMP_CURVES_PATH name the dumps');
  const schema = JSON.parse(readFileSync(schemaPath, 'utf8')) as DumpEntry[];
  const curves = (JSON.parse(readFileSync(curvesPath, 'utf8')) as { params: CurveEntry[] }).params;
  if (schema.length !== 378 || curves.length !== 378) throw new Error('the dumps hold 378 parameters');
  return { schema, curves };
}

export interface Posted {
  at: number; // the page's performance.now() when it posted
  msg: Record<string, unknown>;
}

export interface HostScript {
  // How RequestInit is answered: 'answer' (default), 'ignore', or a delay in page milliseconds.
  onRequestInit?: 'answer' | 'ignore' | { delayMs: number };
  // How many RequestInit messages to drop before answering.
  dropRequests?: number;
  // startView sends the first state only once the page has asked for it, as a host slow to start
  // (or a loaded machine) does: the page's request is then answered too.
  firstStateAfterRequest?: boolean;
  // Answer SPVFUI with a ParamRealValue record (default true).
  echoRealValues?: boolean;
  // The build the host pretends to be.
  variant?: 'synth' | 'fx';
  // Sent in place of the schema's payload, to play a broken native side.
  schemaOverride?: string;
  // Answers the page's other application messages (tag, payload as text), as a feature's Parts say.
  onAppMessage?: (tag: number, payload: string, host: FakeHost) => Promise<void> | void;
  // The preset library, learn state and link ports the host answers with.
  library?: LibraryScript;
}

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');
const textB64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

export function realValueRecords(records: { index: number; value: number }[]): Uint8Array {
  const buf = Buffer.alloc(records.length * 12);
  records.forEach((r, i) => {
    buf.writeInt32LE(r.index, i * 12);
    buf.writeDoubleLE(r.value, i * 12 + 4);
  });
  return new Uint8Array(buf);
}

const kFence = '__fakeHostFence';

// The native side's number format for script arguments ("%f": six decimals).
const f6 = (v: number) => v.toFixed(6);

export class FakeHost {
  readonly posted: Posted[] = [];
  readonly viewportProbes: string[] = [];
  readonly errorReports: string[] = [];
  private drops = 0;
  private pending: Promise<void>[] = [];
  readonly peer: LibraryPeer;

  constructor(
    readonly page: Page,
    readonly dumps: Dumps,
    readonly script: HostScript = {},
  ) {
    this.peer = new LibraryPeer(script.library ?? {}, (tag, value) => this.samfdText(tag, JSON.stringify(value)));
  }

  // Before page.goto: the channel, the error hook, and the recorder.
  async install(): Promise<void> {
    await this.page.exposeBinding('__fakeHostPost', (_src, json: string, at: number) => {
      const handled = this.onPost(json, at);
      this.pending.push(handled);
      return handled;
    });
    await this.page.exposeBinding('__fakeHostReport', (_src, report: string) => {
      this.errorReports.push(report);
    });
    await this.page.addInitScript(() => {
      const w = window as unknown as Record<string, any>;
      w.chrome = w.chrome || {};
      w.chrome.webview = {
        postMessage: (m: unknown) => w.__fakeHostPost(JSON.stringify(m), performance.now()),
      };
      w.SynthReportJsError = (report: string) => w.__fakeHostReport(report);
    });
  }

  // Waits until every message the page has posted so far is recorded and answered. The page's
  // posts reach the host in order, so a marker posted now arrives after all of them.
  async settled(): Promise<void> {
    await this.page.evaluate((fence) => (window as any).__fakeHostPost(JSON.stringify({ msg: fence }), performance.now()), kFence);
    while (this.pending.length) await this.pending.shift();
  }

  messages(name: string): Posted[] {
    return this.posted.filter((p) => p.msg.msg === name);
  }
  appMessages(tag: number): Posted[] {
    return this.posted.filter((p) => p.msg.msg === 'SAMFUI' && p.msg.msgTag === tag);
  }

  private async onPost(json: string, at: number): Promise<void> {
    const msg = JSON.parse(json) as Record<string, unknown>;
    if (msg.msg === kFence) return;
    this.posted.push({ at, msg });
    if (msg.msg === 'SAMFUI' && msg.msgTag === 222) {
      if (this.drops < (this.script.dropRequests ?? 0)) {
        this.drops += 1;
        return;
      }
      const how = this.script.onRequestInit ?? 'answer';
      if (how === 'ignore') return;
      if (typeof how === 'object') await this.page.waitForTimeout(how.delayMs);
      await this.sendInitialState();
    } else if (msg.msg === 'SAMFUI' && typeof msg.msgTag === 'number' && typeof msg.data === 'string') {
      // A script's own answerer replaces the library peer (the dump workflows' tests play every answer).
      const payload = Buffer.from(msg.data, 'base64').toString('utf8');
      if (this.script.onAppMessage) await this.script.onAppMessage(msg.msgTag, payload, this);
      else await this.peer.answer(msg.msgTag, payload);
    } else if (msg.msg === 'SPVFUI' && (this.script.echoRealValues ?? true)) {
      const idx = msg.paramIdx as number;
      const curve = this.dumps.curves[idx];
      if (!curve) return;
      // The real value at the nearest sample of the program's curve.
      const v = Math.min(1, Math.max(0, msg.value as number));
      const real = curve.real[Math.round(v * 20)];
      await this.samfd(207, realValueRecords([{ index: idx, value: real }]));
    }
  }

  async run(script: string): Promise<unknown> {
    return this.page.evaluate(script);
  }

  async samfd(tag: number, bytes: Uint8Array): Promise<void> {
    const text = b64(bytes);
    await this.run(`SAMFD(${tag}, ${bytes.length ? text.length + 1 : 0}, '${text}')`);
  }

  async samfdText(tag: number, text: string): Promise<void> {
    await this.samfd(tag, new Uint8Array(Buffer.from(text, 'utf8')));
  }

  schemaText(): string {
    if (this.script.schemaOverride !== undefined) return this.script.schemaOverride;
    const params = this.dumps.schema.map(({ default_normalized: _d, ...entry }) => entry);
    return JSON.stringify({ id: 'params', params });
  }

  // The initial-state sequence, as the native side sends it, in one script so that the page
  // sees it as one burst.
  initialStateScript(): string {
    const lines: string[] = [];
    const samfd = (tag: number, bytes: Uint8Array) => {
      const text = b64(bytes);
      lines.push(`SAMFD(${tag}, ${bytes.length ? text.length + 1 : 0}, '${text}');`);
    };
    samfd(-1, new Uint8Array(Buffer.from(this.schemaText(), 'utf8')));
    for (const p of this.dumps.schema) lines.push(`SPVFD(${p.id}, ${f6(p.default_normalized)});`);
    samfd(211, new Uint8Array(Buffer.from(this.script.variant ?? 'synth')));
    samfd(207, realValueRecords(this.dumps.curves.map((c) => ({ index: c.id, value: c.default }))));
    samfd(204, new Uint8Array(Buffer.from(JSON.stringify(this.peer.libraryMessage()))));
    samfd(208, new Uint8Array(Buffer.from(JSON.stringify(this.peer.portList()))));
    samfd(219, new Uint8Array(Buffer.from(JSON.stringify(this.peer.learnState()))));
    return lines.join('\n');
  }

  async sendInitialState(): Promise<void> {
    await this.run(this.initialStateScript());
    const probe = await this.run(
      "JSON.stringify({iw: window.innerWidth,ih: window.innerHeight,rootKids: (function(r){return r ? r.childNodes.length : -1})(document.getElementById('root')),err: window.__mv7FirstError || null,ua: navigator.userAgent})",
    );
    this.viewportProbes.push(String(probe));
  }
}

export { textB64 };
