// Tooltips and hint popovers are built at their first use, not with the view: until then the
// element is drawn alone, and from the first event on it behaves as with the surface built.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HintLabel } from '../../../src/controls/HintLabel';
import { LazyTooltip } from '../../../src/controls/LazyTooltip';
import { hintFor } from '../../../src/texts/i18n';
import { usePrefsStore } from '../../../src/stores/prefsStore';

afterEach(() => vi.useRealTimers());

describe('LazyTooltip', () => {
  it.each([
    { name: 'its own name', own: 'Triangle wave', accessible: 'Triangle wave' },
    { name: 'the title when it has none', own: undefined, accessible: 'Triangle' },
  ])('draws the element alone, named by $name', ({ own, accessible }) => {
    render(
      <LazyTooltip title="Triangle" disableInteractive>
        <button type="button" aria-label={own}>
          T
        </button>
      </LazyTooltip>,
    );
    expect(screen.getByRole('button', { name: accessible })).toBeInTheDocument();
    expect(document.querySelector('[role="tooltip"]')).toBeNull();
  });

  it('opens on the first hover after its delay, on the same element, and closes on leave', () => {
    vi.useFakeTimers();
    const ownOver = vi.fn();
    render(
      <LazyTooltip title="Sawtooth" enterDelay={250} disableInteractive>
        <button type="button" aria-label="Sawtooth" onMouseOver={ownOver}>
          S
        </button>
      </LazyTooltip>,
    );
    const button = screen.getByRole('button');
    fireEvent.mouseOver(button);
    expect(ownOver).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(249));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('tooltip')).toHaveTextContent('Sawtooth');
    expect(screen.getByRole('button')).toBe(button);
    fireEvent.mouseLeave(button);
    // Each step's timers start once the one before has rendered (leave, then the closing transition).
    for (let step = 0; step < 3; step++) act(() => vi.advanceTimersByTime(500));
    expect(screen.queryByRole('tooltip')).toBeNull();
    // Built once: the second hover opens it as the first did.
    fireEvent.mouseOver(button);
    act(() => vi.advanceTimersByTime(250));
    expect(screen.getByRole('tooltip')).toHaveTextContent('Sawtooth');
  });

  it('opens on keyboard focus and keeps the element focused', () => {
    render(
      <LazyTooltip title="Square" enterDelay={0} disableInteractive>
        <button type="button">Q</button>
      </LazyTooltip>,
    );
    const button = screen.getByRole('button', { name: 'Square' });
    fireEvent.keyDown(document.body, { key: 'Tab' });
    act(() => button.focus());
    expect(document.activeElement).toBe(button);
    expect(screen.getByRole('tooltip')).toHaveTextContent('Square');
  });
});

describe('HintLabel', () => {
  it('opens its hint at the first click, closes it, and opens it again', async () => {
    usePrefsStore.setState({ lang: 'en' });
    const hint = hintFor('sysex', 'en')!;
    render(<HintLabel text="SYSEX" hintKey="sysex" />);
    expect(document.querySelector('.MuiPopover-root')).toBeNull();
    const caption = screen.getByRole('button', { name: 'SYSEX' });
    for (let round = 0; round < 2; round++) {
      fireEvent.click(caption);
      const dialog = await screen.findByRole('dialog', { name: hint.fullName });
      expect(dialog).toHaveTextContent(hint.description[0]);
      fireEvent.click(dialog);
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    }
  });
});
