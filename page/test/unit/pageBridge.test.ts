import { createPageBridge } from '../../src/bridge/pageBridge';
import { MsgTag } from '../../src/bridge/tags';
import { hostWindow } from './hostFake';

const utf8 = (s: string) => Array.from(new TextEncoder().encode(s));

describe('page bridge senders', () => {
  it('posts byte-exact messages to the host', () => {
    const { win, posted, payload } = hostWindow();
    const b = createPageBridge(win);
    expect(b.hasHostBridge).toBe(true);
    b.beginParamChange(12);
    b.setParamValue(12, 0.25);
    b.endParamChange(12);
    b.sendMidi(0xe0, 0, 64);
    b.requestInit();
    b.requestEditorResize(1180.4, 760.6);
    b.sendBankState('{"name":"Ä€"}');
    b.openManualPdf('de');
    b.openManualPdf('ja');
    b.selectMidiPort('in', 'Port Ä');
    expect(posted.slice(0, 4)).toEqual([
      { msg: 'BPCFUI', paramIdx: 12 },
      { msg: 'SPVFUI', paramIdx: 12, value: 0.25 },
      { msg: 'EPCFUI', paramIdx: 12 },
      { msg: 'SMMFUI', statusByte: 0xe0, dataByte1: 0, dataByte2: 64 },
    ]);
    expect(posted[4]).toEqual({ msg: 'SAMFUI', msgTag: MsgTag.RequestInit, ctrlTag: -1, data: '' });
    expect(posted[5]).toMatchObject({ msgTag: MsgTag.ResizeEditor, ctrlTag: -1 });
    expect(payload(5)).toEqual([0x9c, 0x04, 0, 0, 0xf9, 0x02, 0, 0]); // 1180, 761
    expect(payload(6)).toEqual(utf8('{"name":"Ä€"}'));
    expect(payload(7)).toEqual(utf8('en'));
    expect(payload(8)).toEqual(utf8('ja'));
    expect(JSON.parse(new TextDecoder().decode(new Uint8Array(payload(9))))).toEqual({ direction: 'in', name: 'Port Ä' });
    b.sayFirstFrame('{"frame":1}');
    expect(posted[10]).toMatchObject({ msg: 'SAMFUI', msgTag: MsgTag.FirstFrame, ctrlTag: -1 });
    expect(payload(10)).toEqual(utf8('{"frame":1}'));
  });

  it('drops messages without a host, except a link; with no web service built in, no manual address is opened', () => {
    const open = vi.fn();
    const win = Object.assign(Object.create(window), { open }) as Window;
    const b = createPageBridge(win);
    expect(b.hasHostBridge).toBe(false);
    expect(() => b.requestInit()).not.toThrow();
    b.openUrl('https://example.org/x');
    b.openManualPdf('ja');
    expect(open.mock.calls).toEqual([['https://example.org/x', '_blank', 'noopener,noreferrer']]);
  });
});

describe('clipboard read through the host', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('completes an older pending read empty when a newer one starts', async () => {
    const { win, posted } = hostWindow();
    const b = createPageBridge(win);
    const first = b.readClipboardViaHost();
    const second = b.readClipboardViaHost();
    await expect(first).resolves.toBe('');
    b.completeClipboardRead('clipboard text');
    await expect(second).resolves.toBe('clipboard text');
    expect(posted.filter((m) => m.msg === 'SAMFUI' && m.msgTag === MsgTag.ClipboardReadRequest)).toHaveLength(2);
  });

  it('fails after 1,500 ms without an answer, and a late answer changes nothing', async () => {
    const { win } = hostWindow();
    const b = createPageBridge(win);
    const read = b.readClipboardViaHost();
    const outcome = read.then(
      () => 'resolved',
      (e: Error) => e.message,
    );
    vi.advanceTimersByTime(1499);
    vi.advanceTimersByTime(1);
    await expect(outcome).resolves.toBe('clipboard read timeout');
    expect(() => b.completeClipboardRead('late')).not.toThrow();
  });

  it('an answer inside the time-out wins', async () => {
    const { win } = hostWindow();
    const b = createPageBridge(win);
    const read = b.readClipboardViaHost(1500);
    vi.advanceTimersByTime(1400);
    b.completeClipboardRead('in time');
    vi.advanceTimersByTime(500);
    await expect(read).resolves.toBe('in time');
  });
});
