// The manual menu and the web service: with no service address built in (the test build's
// setting), the page asks no server, "Online manual" asks the host for the local manual (from the
// effect program too), and a manual the host cannot open is reported in a dialog. The About box
// names the program and states its copyright and licence in the page's language.
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, expect, it, vi } from 'vitest';
import { MsgTag } from '../../../src/bridge/tags';
import { handlePresetActionResult } from '../../../src/library';
import { kHasService } from '../../../src/serviceAddress';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { AboutDialog } from '../../../src/view/AboutDialog';
import { FxView } from '../../../src/view/FxView';
import { HelpArea } from '../../../src/view/HelpArea';
import { useUpdateStore } from '../../../src/view/updateCheck';
import { setUpPage, type Harness } from '../stores/harness';

let page: Harness;
beforeEach(() => {
  page = setUpPage();
  useUpdateStore.setState({ available: null, dismissed: false, checked: false, answered: false });
});

it('makes no update request without a web service, and still answers "no update"', async () => {
  expect(kHasService).toBe(false);
  const fetchFn = vi.fn();
  await useUpdateStore.getState().check(fetchFn as unknown as typeof fetch);
  expect(fetchFn).not.toHaveBeenCalled();
  expect(useUpdateStore.getState()).toMatchObject({ answered: true, available: null });
});

it('asks the service when one is built in', async () => {
  const fetchFn = vi.fn(async () => new Response('{"version":"9.0.0"}'));
  await useUpdateStore.getState().check(fetchFn as unknown as typeof fetch, true);
  expect(fetchFn).toHaveBeenCalledTimes(1);
  expect(useUpdateStore.getState().available).toBe('9.0.0');
});

it.each([
  ['en', 'Online manual'],
  ['en', 'Open PDF manual'],
  ['ja', 'オンラインマニュアル'],
  ['ja', 'PDFマニュアルを開く'],
] as const)('in %s, "%s" asks the host for the local manual in that language', (lang, item) => {
  usePrefsStore.getState().setLang(lang);
  render(<HelpArea />);
  fireEvent.click(screen.getByRole('button', { name: lang === 'en' ? 'User Manual' : 'ユーザーマニュアル' }));
  fireEvent.click(screen.getByRole('menuitem', { name: item }));
  expect(page.texts(MsgTag.OpenManualPdf)).toEqual([lang]);
  expect(page.texts(MsgTag.OpenUrl)).toEqual([]);
});

it('shows the host\'s reason when the manual cannot be opened, and nothing when it opened', () => {
  useDialogStore.getState().handleClose();
  handlePresetActionResult({ operation: 'openManualPdf', status: 'ok' });
  expect(useDialogStore.getState().isOpen).toBe(false);
  handlePresetActionResult({ operation: 'openManualPdf', status: 'error', message: 'The manual Morva-7-Manual-en.pdf was not found.' });
  expect(useDialogStore.getState().options).toMatchObject({ title: 'Manual not opened', content: 'The manual Morva-7-Manual-en.pdf was not found.' });
});

it.each([
  ['en', 'noOpener', 'Manual not opened', 'The manual /d/Morva-7-Manual-en.pdf could not be opened: no application for PDF files answered.'],
  ['ja', 'noOpener', 'マニュアルを開けません', 'マニュアル /d/Morva-7-Manual-en.pdf を開けませんでした。PDF ファイルを開くアプリケーションが応答しませんでした。'],
  ['ja', 'notFound', 'マニュアルを開けません', 'マニュアル /d/Morva-7-Manual-en.pdf が見つかりません。'],
  ['ja', 'noDesktop', 'マニュアルを開けません', 'ここではファイルを開けません。マニュアルは /d/Morva-7-Manual-en.pdf にあります。'],
  ['ja', 'someday', 'マニュアルを開けません', 'English from the host'],
] as const)('in %s, a manual not opened (%s) is told wholly in the page\'s language, or by the host\'s text for a reason it does not know', (lang, reason, title, content) => {
  usePrefsStore.getState().setLang(lang);
  handlePresetActionResult({ operation: 'openManualPdf', status: 'error', reason, path: '/d/Morva-7-Manual-en.pdf', message: 'English from the host' });
  const shown = useDialogStore.getState().options!;
  expect(shown.title).toBe(title);
  expect(String(shown.content)).toContain(content);
});

it.each(['en', 'ja'] as const)('in %s, the effect program\'s manual button asks the host for the local manual in that language', (lang) => {
  usePrefsStore.getState().setLang(lang);
  render(<FxView />);
  const button = within(screen.getByTestId('fx-manual')).getByRole('button', { name: lang === 'en' ? 'User Manual' : 'ユーザーマニュアル' });
  fireEvent.click(button);
  fireEvent.click(screen.getByRole('menuitem', { name: lang === 'en' ? 'Open PDF manual' : 'PDFマニュアルを開く' }));
  expect(page.texts(MsgTag.OpenManualPdf)).toEqual([lang]);
});

describe('the About box', () => {
  it.each([
    [false, 'en', 'Morva-7', 'Morva-7 is free software', 'Core Libraries'],
    [true, 'en', 'Morva-7 FX', 'Morva-7 FX is free software', 'Core Libraries'],
    [false, 'ja', 'Morva-7', 'Morva-7 はフリー・ソフトウェアです', '使用しているライブラリー'],
    [true, 'ja', 'Morva-7 FX', 'Morva-7 FX はフリー・ソフトウェアです', '使用しているライブラリー'],
  ] as const)('fx %s in %s: names %s, its copyright and its licence in the language', (fx, lang, product, licence, heading) => {
    usePrefsStore.getState().setLang(lang);
    render(<AboutDialog open onClose={() => {}} fx={fx} />);
    expect(screen.getByRole('dialog', { name: new RegExp(`^${product} v`) })).toBeTruthy();
    const text = screen.getByTestId('about-license').textContent!;
    expect(text).toContain('Copyright © 2026 Morva Instruments');
    expect(text).toContain(licence);
    expect(text).toContain('GPL-3.0-or-later');
    expect(screen.getByText(heading)).toBeTruthy();
    expect(screen.getByRole('button', { name: lang === 'en' ? 'Close' : '閉じる' })).toBeTruthy();
  });
});
