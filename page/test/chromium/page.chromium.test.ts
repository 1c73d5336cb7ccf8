// The built page in Chromium, with FakeHost as the native side. Timers run on Chromium's
// installed clock, so the seconds of the start sequence pass at once and exactly.
import { builtPageUrl, installPausedClock, keepScreenshot, openSession, variantOfBuiltPage, type Session } from './browser';
import { FakeHost, loadDumps, type HostScript } from './fakeHost';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
  // Page time stands still except inside runFor.
  await installPausedClock(s.page);
});
afterEach(async () => {
  await s?.close();
});

async function startWithHost(script: HostScript = {}, url = builtPageUrl()): Promise<FakeHost> {
  const host = new FakeHost(s.page, dumps, script);
  await host.install();
  // A page built with a service address asks it for its version: answered here, never by the network.
  await s.page.route('**/api/morva-7/version', (r) => r.fulfill({ status: 404, body: '' }));
  await s.page.goto(url);
  return host;
}

const requestTimes = (host: FakeHost) => host.appMessages(222).map((p) => Math.round(p.at));
const failureText = () => s.page.locator('#splash').innerText();

describe('start sequence', () => {
  it('asks for the initial state at 1.5, 2.0 and 2.5 s and stops once the schema arrives at 2.8 s', async () => {
    const host = await startWithHost({ onRequestInit: 'ignore' });
    // The page starts asking when its module runs, at t0 on the paused clock.
    const t0 = await s.page.evaluate(() => performance.now());
    await s.page.clock.runFor(2800);
    await host.sendInitialState();
    await s.page.clock.runFor(20000);
    const times = requestTimes(host).map((t) => t - Math.round(t0));
    expect(times).toHaveLength(3);
    times.forEach((t, i) => expect(Math.abs(t - (1500 + 500 * i))).toBeLessThanOrEqual(50));
    await expect.poll(() => s.page.locator('[data-testid="waiting-caption"]').count()).toBe(0);
    const probe = JSON.parse(host.viewportProbes[0]);
    expect(probe.rootKids).toBeGreaterThan(0);
    expect(probe.err).toBeNull();
    expect(probe.ua).not.toContain('Mac');
  });

  it('gives up after 40 requests, and the waiting caption stays', async () => {
    const host = await startWithHost({ onRequestInit: 'ignore' });
    await s.page.clock.runFor(60000);
    expect(host.appMessages(222)).toHaveLength(40);
    await expect.poll(() => s.page.locator('[data-testid="waiting-caption"]').innerText()).toBe(
      'waiting for parameter schema from host...',
    );
    await keepScreenshot(s.page, 'waiting-caption');
  });

  it('a host that drops the first requests is asked again until it answers', async () => {
    const host = await startWithHost({ dropRequests: 2 });
    // In steps, so that the host's answer reaches the page between two requests.
    for (let t = 0; t < 6000; t += 250) {
      await s.page.clock.runFor(250);
      await host.settled();
    }
    expect(host.appMessages(222)).toHaveLength(3);
    await expect.poll(() => s.page.locator('[data-view="synth"]').count()).toBe(1);
    await expect.poll(() => s.page.locator('[data-testid="waiting-caption"]').count()).toBe(0);
  });

  it('renders without a bridge and sends nothing', async () => {
    await s.page.goto(builtPageUrl());
    await s.page.clock.runFor(25000);
    expect(await s.page.evaluate(() => 'webview' in ((window as any).chrome ?? {}))).toBe(false);
    await expect.poll(() => s.page.locator('[data-testid="waiting-caption"]').count()).toBe(1);
    expect(await failureText()).toBe('');
  });

  it('"fx" after the first render replaces the plain background', async () => {
    const host = await startWithHost({ onRequestInit: 'ignore' });
    await s.page.clock.runFor(100);
    await expect.poll(() => s.page.locator('[data-view="pending"]').count()).toBe(1);
    await host.samfdText(211, 'fx');
    await expect.poll(() => s.page.locator('[data-view="fx"]').count()).toBe(1);
    expect(await s.page.locator('[data-view="pending"]').count()).toBe(0);
  });

  it('without a variant message the instrument view appears 2 s after the first render', async () => {
    await startWithHost({ onRequestInit: 'ignore' });
    await s.page.clock.runFor(1900);
    expect(await s.page.locator('[data-view="synth"]').count()).toBe(0);
    await s.page.clock.runFor(200);
    await expect.poll(() => s.page.locator('[data-view="synth"]').count()).toBe(1);
  });
});

describe('early failures', () => {
  it('a module that throws shows the failure text at 5 s', async () => {
    await startWithHost({}, variantOfBuiltPage('throw new Error("module failed at start")'));
    await s.page.clock.runFor(4900);
    expect(await failureText()).toBe('');
    await s.page.clock.runFor(200);
    const text = await failureText();
    expect(text).toContain('Morva-7 UI failed to start.');
    expect(text).toContain('Error: module failed at start');
    expect(text).toContain('Linux: $TMPDIR/morva7.log');
    expect(await s.page.evaluate(() => (window as any).__mv7FirstError)).toMatch(/^Uncaught Error: module failed at start @file:/);
    await keepScreenshot(s.page, 'failure-text');
  });

  it('a module that never runs shows the failure text at 12 s', async () => {
    await startWithHost({}, variantOfBuiltPage(null));
    await s.page.clock.runFor(11900);
    expect(await failureText()).toBe('');
    await s.page.clock.runFor(200);
    expect(await failureText()).toContain('No error was reported (the UI script may not have run).');
  });

  it('keeps only the first error, cut to 500 characters', async () => {
    await startWithHost(
      {},
      variantOfBuiltPage('Promise.reject(new Error("' + 'x'.repeat(600) + '")); setTimeout(() => dispatchEvent(new ErrorEvent("error", { message: "second" })), 1000);'),
    );
    await s.page.clock.runFor(6000);
    const first = await s.page.evaluate(() => (window as any).__mv7FirstError as string);
    expect(first).toHaveLength(500);
    expect(first.startsWith('unhandledrejection: xxx')).toBe(true);
  });

  it('a rendered view never shows the failure text', async () => {
    await startWithHost({ onRequestInit: 'ignore' });
    await s.page.clock.runFor(15000);
    expect(await failureText()).toBe('');
    expect(await s.page.evaluate(() => document.getElementById('splash')!.classList.contains('hidden'))).toBe(true);
  });
});

describe('error boundary', () => {
  it('a throwing component shows "Morva-7 UI error" and reaches SynthReportJsError', async () => {
    // The instrument view's header cannot be made: a component that throws while rendering.
    await s.page.addInitScript(() => {
      const create = Document.prototype.createElement;
      Document.prototype.createElement = function (this: Document, tag: string, options?: ElementCreationOptions) {
        if (tag === 'header') throw new Error('header could not be made');
        return create.call(this, tag, options);
      } as typeof Document.prototype.createElement;
    });
    const host = await startWithHost();
    await s.page.clock.runFor(3000);
    await expect.poll(() => s.page.getByText('Morva-7 UI error').count()).toBe(1);
    expect(await s.page.getByRole('alert').innerText()).toContain('header could not be made');
    await expect.poll(() => host.errorReports.length).toBe(1);
    // Message, stack, then the component stack (names are shortened in the built page).
    expect(host.errorReports[0]).toMatch(/^header could not be made\nError: header could not be made\n[\s\S]*\n--- componentStack ---\n\s*at \S/);
    await keepScreenshot(s.page, 'error-panel');
  });
});

describe('zoom guards', () => {
  it('Ctrl+wheel, Ctrl+"+" and gestures are cancelled; the scale stays 1', async () => {
    // No host: shortcut forwarding stays out of the way, so only the zoom guards act.
    await s.page.goto(builtPageUrl());
    await s.page.clock.runFor(3000);
    await s.page.evaluate(() => {
      const w = window as any;
      w.__seen = [] as string[];
      window.addEventListener('wheel', (e) => w.__seen.push(`wheel:${e.defaultPrevented}`));
      document.addEventListener('keydown', (e) => w.__seen.push(`key:${e.code}`), { capture: true });
    });
    await s.page.mouse.move(500, 400);
    await s.page.keyboard.down('Control');
    await s.page.mouse.wheel(0, -300);
    await s.page.keyboard.press('Equal');
    await s.page.keyboard.press('NumpadAdd');
    await s.page.keyboard.press('KeyK');
    await s.page.keyboard.up('Control');
    await s.page.mouse.wheel(0, 100);
    const gestures = await s.page.evaluate(() =>
      ['gesturestart', 'gesturechange', 'gestureend'].map((t) => document.body.dispatchEvent(new Event(t, { bubbles: true, cancelable: true }))),
    );
    await s.page.clock.runFor(100);
    const seen = await s.page.evaluate(() => (window as any).__seen as string[]);
    // Equal and NumpadAdd with Ctrl never get past the guard; the plain keys and wheel do.
    expect(seen).toEqual(['key:ControlLeft', 'wheel:true', 'key:KeyK', 'wheel:false']);
    expect(gestures).toEqual([false, false, false]);
    expect(await s.page.evaluate(() => window.visualViewport?.scale)).toBe(1);
  });
});

describe('shortcut forwarding', () => {
  it('a shortcut pressed outside text fields reaches the host, each event once', async () => {
    const host = await startWithHost({ onRequestInit: 'ignore' });
    await s.page.clock.runFor(3000);
    await s.page.keyboard.press('Control+KeyS');
    await expect.poll(() => host.appMessages(212).length).toBe(4);
    const keys = host
      .appMessages(212)
      .map((p) => JSON.parse(Buffer.from(p.msg.data as string, 'base64').toString('utf8')) as Record<string, unknown>);
    expect(keys.map((k) => `${k.type}:${k.code}`)).toEqual([
      'keydown:ControlLeft',
      'keydown:KeyS',
      'keyup:KeyS',
      'keyup:ControlLeft',
    ]);
    expect(keys[1]).toEqual({
      type: 'keydown',
      key: 's',
      code: 'KeyS',
      keyCode: 83,
      repeat: false,
      altKey: false,
      ctrlKey: true,
      shiftKey: false,
      metaKey: false,
    });
  });
});
