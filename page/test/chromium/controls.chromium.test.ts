// Which parameter each control of the instrument view edits, checked against the program's own
// parameter names, and the rules that dim controls while they keep working.
import { openSession, type Session } from './browser';
import { loadDumps, type FakeHost } from './fakeHost';
import { dragVertically, indexOfName, spvfui, startView } from './viewSession';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

type Row = [module: string, label: string, id: string, name: string];

// Tone panel: the control's module, its label, its identifier after "param:<part>:", and the
// program's name after "Upper " or "Lower ".
const toneRows: Row[] = [
  ['lfo-1', 'RATE', 'lfo-1.rate', 'LFO Rate'],
  ['lfo-1', 'DELAY', 'lfo-1.delay', 'LFO Delay'],
  ['lfo-1', 'WAVE FORM', 'lfo-1.wave', 'LFO Wave'],
  ['vco-mod', 'LFO-1', 'vco-mod.lfo-amount', 'VCO Mod LFO'],
  ['vco-mod', 'ENV-1', 'vco-mod.env-amount', 'VCO Mod ENV1'],
  ['pwm', 'PW', 'pwm.width', 'Pulse Width'],
  ['pwm', 'PWM', 'pwm.amount', 'PWM Amount'],
  ['pwm', 'SOURCE', 'pwm.source', 'PWM Source'],
  ['pwm', 'POL', 'pwm.polarity', 'PWM Polarity'],
  ['key-follow', 'KYBD', 'key-follow.amount', 'VCO Key Follow'],
  ['key-follow', 'VCO SEL', 'key-follow.sel', 'VCO Key Follow Sel'],
  ['vco-1', 'XMOD MAN', 'vco-mod.xmod-manual', 'Cross Mod'],
  ['vco-1', 'XMOD ENV', 'vco-mod.xmod-env', 'Cross Mod ENV1'],
  ['vco-1', 'XMOD POL', 'vco-mod.xmod-polarity', 'Cross Mod Polarity'],
  ['vco-1', 'MOD', 'vco-mod.vco1-mode', 'VCO1 Mod'],
  ['vco-1', 'RANGE', 'vco-1.range', 'VCO1 Range'],
  ['vco-1', 'WAVE FORM', 'vco-1.wave', 'VCO1 Wave'],
  ['vco-2', 'MOD', 'vco-mod.vco2-mode', 'VCO2 Mod'],
  ['vco-2', 'RANGE', 'vco-2.range', 'VCO2 Range'],
  ['vco-2', 'TUNE', 'vco-2.fine-tune', 'VCO2 Fine'],
  ['vco-2', 'WAVE FORM', 'vco-2.wave', 'VCO2 Wave'],
  ['mixer', 'MIX 1/2', 'mixer.balance', 'VCO Mix'],
  ['mixer', 'SYNC', 'vco-1.sync', 'VCO Sync'],
  ['hpf', 'FREQ', 'hpf.cutoff', 'HPF Cutoff'],
  ['vcf', 'FREQ', 'vcf.cutoff', 'VCF Cutoff'],
  ['vcf', 'RES', 'vcf.resonance', 'VCF Resonance'],
  ['vcf', 'ENV', 'vcf.env-sel', 'VCF Env Select'],
  ['vcf', 'POL', 'vcf.env-polarity', 'VCF Env Polarity'],
  ['vcf', 'ENV', 'vcf.env-amount', 'VCF Env Amount'],
  ['vcf', 'LFO-1', 'vcf.lfo-amount', 'VCF LFO Amount'],
  ['vcf', 'KEY FOLLOW', 'vcf.key-follow', 'VCF Key Follow'],
  ['vca', 'ENV-2 LEVEL', 'vca.level', 'VCA Level'],
  ['vca', 'LFO-1', 'vca.lfo-amount', 'VCA LFO Amount'],
  ['dynamics', 'TIME', 'dynamics.time', 'Dynamics Time'],
  ['dynamics', 'LEVEL', 'dynamics.level', 'Dynamics Level'],
  ['dynamics', 'ENV RESET', 'dynamics.eg-reset', 'ENV Reset'],
  ...[1, 2].flatMap((n): Row[] => [
    [`env-${n}`, 'A', `env-${n}.attack`, `ENV${n} Attack`],
    [`env-${n}`, 'D', `env-${n}.decay`, `ENV${n} Decay`],
    [`env-${n}`, 'S', `env-${n}.sustain`, `ENV${n} Sustain`],
    [`env-${n}`, 'R', `env-${n}.release`, `ENV${n} Release`],
    [`env-${n}`, 'KEY FOLLOW', `env-${n}.key-follow`, `ENV${n} Key Follow`],
    [`env-${n}`, 'DYNAMICS', `env-${n}.dynamics`, `ENV${n} Dynamics`],
  ]),
];

// Patch-level modules: the program's name, "Lower " in front for the lower part.
const patchRows: Row[] = [
  ['oct-shift', 'SHIFT', 'oct-shift', 'Octave Shift'],
  ['assign-mode', 'ASSIGN', 'assign-mode', 'Assign Mode'],
  ['assign-mode', 'UNISON DETUNE', 'unison-detune', 'Unison Detune'],
  ['assign-mode', 'HOLD', 'hold-mode', 'Hold'],
  ['glide', 'TIME', 'glide', 'Portamento'],
  ['pitch-bend', 'SENS', 'bend-range', 'Bend Range'],
  ['pitch-bend', 'VCO-1', 'vco1-bend-mode', 'VCO1 Bend'],
  ['pitch-bend', 'VCO-2', 'vco2-bend-mode', 'VCO2 Bend'],
  ['after-touch', 'SENS', 'after-touch-sens', 'AT Sens'],
  ['after-touch', 'SELECT', 'lfo-2-mode', 'AT Mode'],
  ['after-touch', 'LFO-2 RATE', 'lfo-2-rate', 'LFO2 Rate'],
];

// Master modules and the bottom row: one parameter for both parts.
const masterRows: Row[] = [
  ['master', 'TUNE', 'master-tune', 'Tune'],
  ['master', 'DYN SENS', 'master-dynamics-sens', 'Dynamics Sens'],
  ['master', 'STEREO', 'stereo-mode', 'Stereo'],
  ['key-mode', 'MODE', 'key-mode', 'Key Mode'],
  ['key-mode', 'SPLIT POINT', 'split-point', 'Split Point'],
  ['balance', 'UPPER / LOWER', 'balance', 'Balance'],
];
const bottomRows: Row[] = [
  ['', 'PATCH', 'patch-volume', 'Patch Volume'],
  ['', 'VOLUME', 'master-volume', 'Master'],
];

interface Expected {
  /** The control's identifier; the lower patch-level copies name their part. */
  id: string | null;
  index: number;
}

/** Frame, kind and label of a control. */
const controlKey = (frame: string, kind: string, label: string) => `${frame}|${kind}|${label}`;

interface Shown {
  tone: 'upper' | 'lower';
  patch: boolean;
}

/**
 * What each control on screen must edit, for the tone panels (with or without their patch-level
 * modules) in `shown`; the master modules sit in the frames of the part in focus, `masterPart`.
 */
function expectedControls(shown: Shown[], masterPart: 'upper' | 'lower'): Map<string, Expected> {
  const out = new Map<string, Expected>();
  const add = (frame: string, label: string, e: Expected) => {
    const key = controlKey(frame, kindOf(label, e.id), label);
    if (out.has(key)) throw new Error(`${key} twice in the table`);
    out.set(key, e);
  };
  for (const { tone, patch } of shown) {
    const Part = tone === 'upper' ? 'Upper' : 'Lower';
    for (const [module, label, id, name] of toneRows) add(`${tone}:${module}`, label, { id: `param:${tone}:${id}`, index: indexOfName(dumps, `${Part} ${name}`) });
    if (patch) {
      for (const [module, label, id, name] of patchRows) {
        add(`${tone}:${module}`, label, tone === 'upper' ? { id: `param:${id}`, index: indexOfName(dumps, name) } : { id: `param:lower:${id}`, index: indexOfName(dumps, `Lower ${name}`) });
      }
    }
  }
  for (const [module, label, id, name] of masterRows) add(`${masterPart}:${module}`, label, { id: `param:${id}`, index: indexOfName(dumps, name) });
  for (const [, label, id, name] of bottomRows) add('-', label, { id: `param:${id}`, index: indexOfName(dumps, name) });
  return out;
}

// The labels of selectors; every other control is a slider or a knob. VCF has both an ENV
// selector (which envelope) and an ENV slider (its amount).
const selectorLabels = new Set(['WAVE FORM', 'SOURCE', 'POL', 'VCO SEL', 'XMOD POL', 'MOD', 'RANGE', 'SYNC', 'ENV RESET', 'DYNAMICS', 'SHIFT', 'ASSIGN', 'HOLD', 'VCO-1', 'VCO-2', 'SELECT', 'STEREO', 'MODE']);
const kindOf = (label: string, id: string | null) => (selectorLabels.has(label) || id?.endsWith('vcf.env-sel') ? 'radiogroup' : 'slider');

interface OnScreen {
  key: string;
  id: string | null;
  kind: string;
}

/** Every slider and selector in a module frame, and the identified controls outside them. */
const kControls = '[data-view="synth"] [data-flow-id] :is([role="slider"], [role="radiogroup"]), [data-view="synth"] [data-module-id]:not([data-flow-id] *) [role="slider"]';

async function controlsOnScreen(): Promise<OnScreen[]> {
  return s.page.evaluate((selector) =>
    [...document.querySelectorAll(selector)].map((control) => {
      const frame = control.closest('[data-flow-id]')?.getAttribute('data-flow-id') ?? '-';
      const kind = control.getAttribute('role')!;
      const label = (control.getAttribute('aria-label') ?? '').replace(/\s+/g, ' ');
      return { key: `${frame}|${kind}|${label}`, id: control.closest('[data-module-id]')?.getAttribute('data-module-id') ?? null, kind };
    }),
  kControls);
}

const keyMode = indexOfName(dumps, 'Key Mode');
const kDual = '1.000000';

/** Works every control on screen once and checks its identifier and the index it sends. */
async function checkEveryControl(host: FakeHost, expected: Map<string, Expected>) {
  const shown = await controlsOnScreen();
  expect(shown.map((c) => c.key).sort()).toEqual([...expected.keys()].sort());
  const wrong: string[] = [];
  for (const [n, c] of shown.entries()) {
    const want = expected.get(c.key)!;
    if (c.id !== want.id) wrong.push(`${c.key}: identifier ${c.id}, not ${want.id}`);
    // Dual: in Whole mode patch-level edits are copied into the lower part as well.
    await host.run(`SPVFD(${keyMode}, ${kDual})`);
    await host.settled();
    host.posted.length = 0;
    const control = s.page.locator(kControls).nth(n);
    if (c.kind === 'slider') await dragVertically(s.page, control);
    // The last option: for KEY MODE (now Dual) not Whole, whose choice copies the patch block.
    else await control.locator('[role="radio"][aria-checked="false"]').last().click();
    await host.settled();
    const sent = [...new Set(spvfui(host).map((m) => m.paramIdx))];
    if (sent.length !== 1 || sent[0] !== want.index) wrong.push(`${c.key}: sent ${JSON.stringify(sent)}, not ${want.index}`);
  }
  expect(wrong).toEqual([]);
}

// Linked tones mirror each edit into the other part; here each control is seen on its own.
const unlinked = { linkEnabled: false };

// Each control is worked once: well over a minute on a loaded machine.
const kTableTimeout = 240000;

describe('every control sends its own parameter', () => {
  it('collapsed, upper part in focus', async () => {
    const host = await startView(s, dumps);
    await host.samfdText(201, JSON.stringify(unlinked));
    await checkEveryControl(host, expectedControls([{ tone: 'upper', patch: true }], 'upper'));
  }, kTableTimeout);

  it('collapsed, lower part in focus: the lower panel and the lower patch-level modules', async () => {
    const host = await startView(s, dumps);
    await host.samfdText(201, JSON.stringify({ ...unlinked, editTarget: 'lowerTone' }));
    await s.page.locator('[data-flow-id="lower:vcf"]').waitFor();
    await checkEveryControl(host, expectedControls([{ tone: 'lower', patch: true }], 'lower'));
  }, kTableTimeout);

  it('expanded: both panels, each with its own patch-level modules', async () => {
    const host = await startView(s, dumps, {}, { width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ ...unlinked, expandedTones: true }));
    await s.page.locator('[data-flow-id="lower:vcf"]').waitFor();
    await checkEveryControl(host, expectedControls([{ tone: 'upper', patch: true }, { tone: 'lower', patch: true }], 'upper'));
  }, kTableTimeout);
});

const frame = (module: string) => s.page.locator(`[data-flow-id$=":${module}"]`).first();
const opacityOf = (el: import('playwright-core').Locator) => el.evaluate((e) => getComputedStyle(e).opacity);
/** The opacity of the dimming wrapper around the control labelled `label` in `module`. */
const dimOf = (module: string, label: string) => opacityOf(frame(module).getByRole('slider', { name: label }).locator('xpath=ancestor::*[@data-dimmed][1]'));

describe('dimming', () => {
  it('SPLIT POINT is dimmed except in Split-1, and turns while dimmed', async () => {
    const host = await startView(s, dumps);
    for (const [mode, dimmed] of [['Split-2', true], ['Dual', true], ['Whole', true], ['Split-1', false]] as const) {
      await frame('key-mode').getByRole('radio', { name: mode }).click();
      await expect.poll(() => dimOf('key-mode', 'SPLIT POINT')).toBe(dimmed ? '0.4' : '1');
    }
    await frame('key-mode').getByRole('radio', { name: 'Split-2' }).click();
    await expect.poll(() => dimOf('key-mode', 'SPLIT POINT')).toBe('0.4');
    await host.settled();
    host.posted.length = 0;
    await dragVertically(s.page, frame('key-mode').getByRole('slider', { name: 'SPLIT POINT' }));
    await host.settled();
    expect(new Set(spvfui(host).map((m) => m.paramIdx))).toEqual(new Set([indexOfName(dumps, 'Split Point')]));
  });

  it('UNISON DETUNE is dimmed in Solo and Poly-1; LFO-2 RATE while the destination is VCF', async () => {
    await startView(s, dumps);
    for (const [assign, dimmed] of [['Solo', true], ['Unison-1', false], ['Unison-2', false], ['Poly-1', true], ['Poly-2', false]] as const) {
      await frame('assign-mode').getByRole('radio', { name: assign }).click();
      await expect.poll(() => dimOf('assign-mode', 'UNISON DETUNE')).toBe(dimmed ? '0.4' : '1');
    }
    for (const [destination, dimmed] of [['VCF', true], ['VCO', false]] as const) {
      await frame('after-touch').getByRole('radio', { name: destination }).click();
      await expect.poll(() => dimOf('after-touch', 'LFO-2 RATE')).toBe(dimmed ? '0.4' : '1');
    }
  });

  it('the lower area is dimmed in Whole, expanded and with the lower part in focus', async () => {
    const host = await startView(s, dumps, {}, { width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    const lowerArea = s.page.getByTestId('lower-area');
    await expect.poll(() => opacityOf(lowerArea)).toBe('0.4');
    expect(await opacityOf(s.page.getByTestId('upper-area'))).toBe('1');
    await host.run(`SPVFD(${keyMode}, ${kDual})`);
    await expect.poll(() => opacityOf(lowerArea)).toBe('1');
    await host.run(`SPVFD(${keyMode}, 0.000000)`);
    await host.samfdText(201, JSON.stringify({ expandedTones: false, editTarget: 'lowerTone' }));
    const lowerPanel = s.page.locator('[data-tone-panel="lower"]').locator('xpath=..');
    await expect.poll(() => opacityOf(lowerPanel)).toBe('0.4');
    await host.run(`SPVFD(${keyMode}, ${kDual})`);
    await expect.poll(() => opacityOf(lowerPanel)).toBe('1');
  });

  it('the lower area stays lit in Dual when the page asked for its state first and the answer came late', async () => {
    // The answer to the page's own request is an initial state too (Whole): it must land before
    // the view is handed over, not on top of what the case sets next.
    const host = await startView(s, dumps, { firstStateAfterRequest: true, onRequestInit: { delayMs: 800 } }, { width: 1180, height: 1000 });
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await host.run(`SPVFD(${keyMode}, ${kDual})`);
    await host.settled();
    await expect.poll(() => opacityOf(s.page.getByTestId('lower-area'))).toBe('1');
  });

  it("BALANCE reads and turns by the tab order: inverted while the upper tab comes first", async () => {
    const host = await startView(s, dumps);
    await host.run(`SPVFD(${indexOfName(dumps, 'Balance')}, 0.200000)`);
    // The pointer's side of the knob's centre: the value 0.2 is drawn left, inverted right.
    const pointerSide = (label: string) =>
      frame('balance').getByRole('slider', { name: label }).evaluate((el) => {
        const svg = el.querySelector('svg')!;
        const dot = svg.querySelectorAll('circle');
        return Number(dot[dot.length - 1].getAttribute('cx')) > Number(svg.getAttribute('width')) / 2 ? 'right' : 'left';
      });
    expect(await pointerSide('UPPER / LOWER')).toBe('right');
    await host.samfdText(205, JSON.stringify({ lang: 'en', toneTabOrder: ['lower', 'upper'] }));
    await frame('balance').getByRole('slider', { name: 'LOWER / UPPER' }).waitFor();
    expect(await pointerSide('LOWER / UPPER')).toBe('left');
  });
});
