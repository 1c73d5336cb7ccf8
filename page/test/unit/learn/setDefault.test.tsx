// SET DEFAULT in the learn toolbar: its hint says what it keeps, and its answer is confirmed (or
// its failure told), in both languages; the button goes back to its own label after a moment, or
// after a failure at the player's next learn action.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MsgTag } from '../../../src/bridge/tags';
import { LearnToolbar } from '../../../src/learn/LearnControls';
import { applyLearnActionResult, resetLearn } from '../../../src/learn/learnStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { textIn } from '../../../src/texts/i18n';
import { setUpPage, type Harness } from '../stores/harness';

let page: Harness;
beforeEach(() => {
  page = setUpPage();
  resetLearn();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

const button = () => screen.getByTestId('learn-set-default');
const outcome = () => screen.getByTestId('learn-set-default-outcome').textContent;

describe('SET DEFAULT', () => {
  it('says in both languages that the default map is what new instances and the next start use', () => {
    for (const lang of ['en', 'ja'] as const) {
      const hint = textIn(lang, 'midiLearnSetDefaultTooltip');
      expect(hint).toMatch(lang === 'en' ? /every start of the standalone program.*only for this session/s : /起動時.*セッション限り/s);
    }
  });

  it.each(['en', 'ja'] as const)('confirms a saved default and tells a failure (%s)', (lang) => {
    usePrefsStore.setState({ lang });
    render(<LearnToolbar />);
    fireEvent.click(button());
    expect(page.texts(MsgTag.MidiLearnRequest).map((t) => JSON.parse(t))).toEqual([{ op: 'setDefault' }]);
    // A cancelled or unrelated answer changes nothing.
    act(() => void applyLearnActionResult({ op: 'save', status: 'ok', filePath: '/x.mvm' }));
    act(() => void applyLearnActionResult({ op: 'setDefault', status: 'cancel' }));
    expect(button()).toHaveTextContent('SET DEFAULT');
    act(() => void applyLearnActionResult({ op: 'setDefault', status: 'ok', filePath: '/home/u/.config/Morva-7/default-midi-map.mvm' }));
    expect(button()).toHaveTextContent('SAVED ✓');
    expect(button()).toHaveAttribute('data-outcome', 'ok');
    expect(outcome()).toBe(textIn(lang, 'midiLearnSetDefaultDone'));
    expect(screen.getByRole('tooltip')).toHaveTextContent(textIn(lang, 'midiLearnSetDefaultDone'));
    act(() => void vi.advanceTimersByTime(3000));
    expect(button()).toHaveTextContent('SET DEFAULT');
    expect(outcome()).toBe('');
    act(() => void applyLearnActionResult({ op: 'setDefault', status: 'error', message: 'disk full' }));
    expect(button()).toHaveTextContent('NOT SAVED');
    expect(outcome()).toBe(textIn(lang, 'midiLearnSetDefaultFailed', { message: 'disk full' }));
    // One language: the host's reason is English, so the Japanese sentence points to the log instead.
    if (lang === 'en') expect(outcome()).toContain('disk full');
    else expect(outcome()).toBe('デフォルトのMIDIマップを保存できませんでした。理由はログに記録されています。');
    // A failure stays until the player's next learn action.
    act(() => void vi.advanceTimersByTime(60000));
    expect(button()).toHaveTextContent('NOT SAVED');
    fireEvent.click(screen.getByTestId('learn-save'));
    expect(button()).toHaveTextContent('SET DEFAULT');
    expect(outcome()).toBe('');
  });
});
