// Typed entry for knobs and sliders: a small field below the control with a SET button and the two
// entry modes. Enter or SET commits (an invalid text marks the field and selects it again); Escape or
// a press elsewhere closes.
import { useEffect, useRef, useState } from 'react';
import { entryHint, formatValue, parseEntry, type EntryMode } from '../params/conversions';
import { useParamStore } from '../stores/paramStore';
import { usePrefsStore } from '../stores/prefsStore';
import { colors, fonts, sizes, spacing } from '../theme';
import { quantise, useParamView } from './paramHooks';

/** Typed entry in a control's own units, for values the parameter's display does not describe. */
export interface CustomEntry {
  /** The field's first text for a normalised value. */
  startText: (value: number) => string;
  /** Shown below the field: the unit, or the range. */
  placeholder: string;
  /** The normalised value a text gives, or null when it is no valid entry. */
  parse: (text: string) => number | null;
}

export interface ValueEntryPopoverProps {
  index: number;
  inverted?: boolean;
  /** Raw entry only, read and written through this in place of the parameter's display. */
  custom?: CustomEntry;
  onClose: () => void;
}

const kPanelTitle = 'MKS-80 panel value (integer 0-100)';
const kRawTitle = 'Raw value';

function startText(mode: EntryMode, v: number, readout: string): string {
  return mode === 'panel' ? String(Math.round(100 * v)) : readout;
}

export function ValueEntryPopover({ index, inverted = false, custom, onClose }: ValueEntryPopoverProps) {
  const { value, meta, real, display } = useParamView(index);
  const storedMode = usePrefsStore((s) => s.valueEntryMode);
  const rawOnly = custom !== undefined || display.valueEntryRawOnly;
  const mode: EntryMode = rawOnly ? 'raw' : storedMode;
  const readout = custom ? custom.startText(value) : meta ? formatValue(meta, display, value, { real, inverted }).text : '';
  const hint = custom ? custom.placeholder : meta ? entryHint(meta, display) : '';
  const [text, setText] = useState(() => startText(mode, inverted ? 1 - value : value, readout));
  const [invalid, setInvalid] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [onClose]);

  if (!meta) return null;

  const commit = () => {
    const v = custom ? custom.parse(text) : parseEntry(mode, text, meta, display, inverted);
    if (v === null) {
      setInvalid(true);
      input.current?.select();
      return;
    }
    const store = useParamStore.getState();
    store.beginGesture(index);
    store.setFromUI(index, quantise(display, v));
    store.endGesture(index);
    onClose();
  };

  const switchMode = (m: EntryMode) => {
    usePrefsStore.getState().setValueEntryMode(m);
    setText(startText(m, inverted ? 1 - value : value, readout));
    setInvalid(false);
    requestAnimationFrame(() => input.current?.select());
  };

  const modeButton = (m: EntryMode, label: string, title: string) => (
    <button
      type="button"
      title={title}
      aria-pressed={mode === m}
      onClick={() => switchMode(m)}
      style={{
        flex: 1,
        padding: `${spacing.hair}px ${spacing.small}px`,
        fontFamily: fonts.mono,
        fontSize: sizes.readoutSmall + 1,
        border: `1px solid ${colors.moduleEdge}`,
        borderRadius: spacing.tight,
        background: mode === m ? colors.accent : colors.ledOff,
        color: mode === m ? colors.ledOnText : colors.ledOffText,
        cursor: 'pointer',
      }}
    >
      {label}
    </button>
  );

  return (
    <div
      ref={box}
      className="block-host-shortcuts"
      role="dialog"
      aria-label="Value entry"
      onPointerDown={(e) => e.stopPropagation()}
      style={{
        position: 'absolute',
        top: '100%',
        left: '50%',
        transform: 'translateX(-50%)',
        zIndex: 20,
        marginTop: spacing.small,
        padding: spacing.medium,
        background: colors.surface,
        border: `1px solid ${colors.hintBorder}`,
        borderRadius: spacing.medium,
        boxShadow: colors.hintShadow,
        display: 'flex',
        flexDirection: 'column',
        gap: spacing.small,
      }}
    >
      <div style={{ display: 'flex', gap: spacing.small }}>
        <input
          ref={input}
          value={text}
          aria-label="Value"
          aria-invalid={invalid}
          onChange={(e) => {
            setText(e.target.value);
            setInvalid(false);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              commit();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onClose();
            }
          }}
          style={{
            width: sizes.entryWidth,
            height: sizes.entryHeight,
            boxSizing: 'border-box',
            fontFamily: fonts.mono,
            fontSize: sizes.entryText,
            fontWeight: 700,
            color: colors.text,
            background: colors.slot,
            border: `1px solid ${invalid ? colors.entryError : colors.knobCapEdge}`,
            borderRadius: spacing.tight,
            padding: `0 ${spacing.small}px`,
            userSelect: 'text',
          }}
        />
        <button
          type="button"
          onClick={commit}
          style={{
            height: sizes.entryHeight,
            fontFamily: fonts.ui,
            fontWeight: 700,
            fontSize: sizes.readoutLarge + 1,
            letterSpacing: '0.08em',
            border: 'none',
            borderRadius: spacing.tight,
            background: colors.accent,
            color: colors.ledOnText,
            cursor: 'pointer',
          }}
        >
          SET
        </button>
      </div>
      {rawOnly ? (
        <span style={{ fontFamily: fonts.mono, fontSize: sizes.readoutSmall + 1, color: colors.textDim, textAlign: 'center' }}>
          {hint}
        </span>
      ) : (
        <div style={{ display: 'flex', gap: spacing.small }}>
          {modeButton('panel', '0-100', kPanelTitle)}
          {modeButton('raw', hint, kRawTitle)}
        </div>
      )}
    </div>
  );
}
