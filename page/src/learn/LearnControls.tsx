// The learn controls: the "CC Learn" entry in the effect chain's right column that opens learn
// mode; while learning, the "MIDI CC Learn" caption in the entry's place and the toolbar (save,
// load, clear, set default, knob mode, close) in one line over the header, where it hides no control.
import { useEffect, useState, type CSSProperties } from 'react';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { LazyTooltip } from '../controls/LazyTooltip';
import SettingsInputComponentIcon from '@mui/icons-material/SettingsInputComponent';
import { usePrefsStore, type KnobMode } from '../stores/prefsStore';
import { useT } from '../texts/i18n';
import type { UiTextKey } from '../texts/uiTexts';
import { colors, fonts, sizes, spacing } from '../theme';
import { useLearnStore, type LearnActionResult } from './learnStore';

/** How long SET DEFAULT shows a saved default; a failure stays until the player's next learn action. */
const kOutcomeMs = 2500;
const kVisuallyHidden: CSSProperties = { position: 'absolute', width: 1, height: 1, overflow: 'hidden', clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap' };

const caption: CSSProperties = { fontFamily: fonts.ui, fontWeight: 600, fontSize: sizes.knobLabelSmall, letterSpacing: '0.05em', whiteSpace: 'nowrap' };

export function LearnEntry() {
  const tt = useT();
  return (
    <LazyTooltip title={tt('midiLearnEntryTooltip')} disableInteractive>
      <button
        type="button"
        data-testid="cc-learn-entry"
        onClick={() => useLearnStore.getState().open()}
        style={{ all: 'unset', ...caption, cursor: 'pointer', display: 'flex', alignItems: 'center', gap: 3, color: colors.textDim, border: `1px solid ${colors.moduleEdge}`, borderRadius: spacing.tight, padding: `0 ${spacing.small}px` }}
      >
        <SettingsInputComponentIcon style={{ fontSize: 10 }} />
        CC Learn
      </button>
    </LazyTooltip>
  );
}

export function LearnCaption() {
  return (
    <span data-testid="learn-caption" style={{ ...caption, color: colors.updateBadge }}>
      MIDI CC Learn
    </span>
  );
}

export const knobModes: ReadonlyArray<{ mode: KnobMode; label: string; desc: UiTextKey }> = [
  { mode: 'jump', label: 'Jump', desc: 'knobModeJumpDesc' },
  { mode: 'pickup', label: 'Pickup', desc: 'knobModePickupDesc' },
  { mode: 'scaling', label: 'Scaling', desc: 'knobModeScalingDesc' },
];

type Outcome = 'ok' | 'error' | null;

function ToolButton({ label, onClick, highlight = false, outcome = null, testId }: { label: string; onClick: () => void; highlight?: boolean; outcome?: Outcome; testId?: string }) {
  const edge = outcome === 'ok' ? colors.ok : outcome === 'error' ? colors.entryError : highlight ? colors.updateBadge : colors.moduleEdge;
  return (
    <button
      type="button"
      data-testid={testId}
      data-outcome={outcome ?? undefined}
      onClick={onClick}
      style={{
        all: 'unset', cursor: 'pointer', boxSizing: 'border-box', flex: 'none', minWidth: 44, textAlign: 'center', ...caption, height: 15, lineHeight: '13px',
        padding: `0 ${spacing.small}px`, borderRadius: spacing.tight,
        border: `1px solid ${edge}`,
        background: outcome === 'ok' ? colors.ok : highlight ? colors.updateBadge : colors.ledOff,
        color: highlight && !outcome ? colors.ledOnText : colors.text,
      }}
    >
      {label}
    </button>
  );
}

function KnobModeButton() {
  const tt = useT();
  const mode = usePrefsStore((s) => s.knobMode);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const current = knobModes.find((k) => k.mode === mode) ?? knobModes[2];
  return (
    <>
      <Tooltip title={tt('midiLearnKnobModeTooltip')} disableInteractive>
        <button
          type="button"
          data-testid="knob-mode"
          aria-haspopup="menu"
          onClick={(e) => setAnchor(e.currentTarget)}
          style={{ all: 'unset', cursor: 'pointer', boxSizing: 'border-box', minWidth: 64, padding: `0 ${spacing.small}px`, textAlign: 'center', ...caption, height: 15, lineHeight: '13px', borderRadius: spacing.tight, border: `1px solid ${colors.accentDark}`, color: colors.accentLight }}
        >
          {current.label} ▾
        </button>
      </Tooltip>
      <Menu open={anchor !== null} anchorEl={anchor} onClose={() => setAnchor(null)} slotProps={{ list: { dense: true } }}>
        {knobModes.map((k) => (
          <MenuItem
            key={k.mode}
            selected={k.mode === mode}
            onClick={() => {
              setAnchor(null);
              usePrefsStore.getState().setKnobMode(k.mode);
            }}
            style={{ display: 'block', maxWidth: 320, whiteSpace: 'normal' }}
          >
            <div style={{ fontFamily: fonts.ui, fontSize: 14, fontWeight: 700 }}>
              {k.mode === mode ? '✓ ' : ''}
              {k.label}
            </div>
            <div style={{ fontFamily: fonts.ui, fontSize: sizes.caption - 2, opacity: 0.8 }}>{tt(k.desc)}</div>
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}

/**
 * The outcome of the latest SET DEFAULT after its answer: the button says SAVED (for a moment) or
 * NOT SAVED (until the next learn action), and the sentence (what it keeps, or why it failed) is
 * its tooltip and is announced.
 */
function useSetDefaultOutcome(): LearnActionResult | null {
  const result = useLearnStore((s) => s.lastResult);
  const actions = useLearnStore((s) => s.actions);
  const [shown, setShown] = useState<{ result: LearnActionResult; actions: number } | null>(null);
  useEffect(() => {
    if (!result || result.op !== 'setDefault' || result.status === 'cancel') return;
    setShown({ result, actions: useLearnStore.getState().actions });
    if (result.status !== 'ok') return;
    const timer = setTimeout(() => setShown(null), kOutcomeMs);
    return () => clearTimeout(timer);
  }, [result]);
  return shown && shown.actions === actions ? shown.result : null;
}

export function LearnToolbar() {
  const tt = useT();
  const learn = useLearnStore.getState;
  const outcome = useSetDefaultOutcome();
  const [hover, setHover] = useState(false);
  const outcomeText = !outcome ? '' : outcome.status === 'ok' ? tt('midiLearnSetDefaultDone') : tt('midiLearnSetDefaultFailed', { message: outcome.message ?? '' });
  return (
    <div data-testid="learn-toolbar" style={{ display: 'flex', alignItems: 'center', gap: 3 }}>
      <ToolButton label="SAVE" onClick={() => learn().save()} testId="learn-save" />
      <ToolButton label="LOAD" onClick={() => learn().load()} testId="learn-load" />
      <ToolButton label="CLEAR" onClick={() => learn().clearAll()} testId="learn-clear" />
      <Tooltip
        title={outcomeText || tt('midiLearnSetDefaultTooltip')}
        open={outcome !== null || hover}
        onOpen={() => setHover(true)}
        onClose={() => setHover(false)}
        disableInteractive
      >
        <span style={{ display: 'flex' }}>
          <ToolButton
            label={!outcome ? 'SET DEFAULT' : outcome.status === 'ok' ? 'SAVED ✓' : 'NOT SAVED'}
            outcome={outcome ? (outcome.status === 'ok' ? 'ok' : 'error') : null}
            onClick={() => learn().setAsDefault()}
            testId="learn-set-default"
          />
        </span>
      </Tooltip>
      <span role="status" aria-live="polite" data-testid="learn-set-default-outcome" style={kVisuallyHidden}>
        {outcomeText}
      </span>
      <span style={{ ...caption, color: colors.textDim, marginLeft: spacing.small }}>Knob Mode</span>
      <KnobModeButton />
      <ToolButton label="CLOSE" onClick={() => learn().close()} highlight testId="learn-close" />
    </div>
  );
}
