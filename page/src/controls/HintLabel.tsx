// A control's caption. With a hint for its parameter or hint key it is clickable help that opens
// the hint popover below it; otherwise it is a plain caption.
import { createContext, useContext, useEffect, useState, type CSSProperties } from 'react';
import Popover from '@mui/material/Popover';
import { create } from 'zustand';
import { hasHint, hintFor } from '../texts/i18n';
import { usePrefsStore } from '../stores/prefsStore';
import { colors, fonts, sizes, spacing } from '../theme';
import { ruleClass } from './sharedRules';

/** How many hint popovers are open (the signal-flow overlay counts them as open surfaces). */
export const useHintPopovers = create<{ open: number; add: (d: number) => void }>()((set) => ({
  open: 0,
  add: (d) => set((s) => ({ open: Math.max(0, s.open + d) })),
}));

export interface HintLabelProps {
  text: string;
  hintKey?: number | string;
  style?: CSSProperties;
}

/**
 * Lines every caption below it takes at least, its text at the bottom: side by side in a module,
 * one- and two-line captions then put their controls on one line. 0 leaves captions as tall as their text.
 */
export const CaptionLinesContext = createContext(0);

export function HintLabel({ text, hintKey, style }: HintLabelProps) {
  const lines = useContext(CaptionLinesContext);
  const lang = usePrefsStore((s) => s.lang);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  // The popover mounts at the first open and stays (its closing transition needs it): a closed
  // popover draws nothing, and the view has dozens of captions to build at its first render.
  const [everOpened, setEverOpened] = useState(false);
  const [hover, setHover] = useState(false);
  const clickable = hasHint(hintKey);
  // Counted while open, and no longer once closed or removed with its label (a view that changed
  // under an open popover).
  useEffect(() => {
    if (!anchor) return;
    useHintPopovers.getState().add(1);
    return () => useHintPopovers.getState().add(-1);
  }, [anchor]);
  const base: CSSProperties | undefined = lines > 0 ? { minHeight: `${lines * 1.1}em`, ...style } : style;
  const baseClass = lines > 0 ? `${ruleClass.caption} ${ruleClass.captionLines}` : ruleClass.caption;
  if (!clickable || hintKey === undefined) return <span className={baseClass} style={base}>{text}</span>;
  const hint = hintFor(hintKey, lang)!;
  const close = () => setAnchor(null);
  return (
    <>
      <span
        role="button"
        aria-haspopup="dialog"
        data-hint-label=""
        onClick={(e) => {
          e.stopPropagation();
          setEverOpened(true);
          setAnchor(e.currentTarget);
        }}
        onPointerEnter={() => setHover(true)}
        onPointerLeave={() => setHover(false)}
        className={`${baseClass} ${ruleClass.hintCaption}`}
        style={{ ...base, textDecoration: hover ? `underline dotted ${colors.hintUnderline}` : 'none' }}
      >
        {text}
      </span>
      {everOpened && (
        <Popover
          open={anchor !== null}
          anchorEl={anchor}
          onClose={close}
          anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}
          slotProps={{
            paper: {
              onClick: close,
              role: 'dialog',
              'aria-label': hint.fullName,
              style: {
                maxWidth: sizes.hintMaxWidth,
                padding: sizes.hintPadding,
                background: colors.hintBackground,
                color: colors.hintText,
                border: `1px solid ${colors.hintBorder}`,
                boxShadow: colors.hintShadow,
                fontFamily: fonts.ui,
              },
            },
          }}
        >
          <div style={{ color: colors.accent, fontSize: sizes.hintTitle, fontWeight: 600, marginBottom: spacing.medium }}>
            {hint.fullName}
          </div>
          {hint.description.map((p, i) => (
            <p key={i} style={{ fontSize: sizes.hintBody, lineHeight: 1.55, margin: `0 0 ${spacing.medium}px` }}>
              {p}
            </p>
          ))}
          {hint.modes && (
            <dl style={{ margin: 0, fontSize: sizes.hintBody, lineHeight: 1.55 }}>
              {hint.modes.map((m) => (
                <div key={m.label} style={{ display: 'flex', gap: spacing.large }}>
                  <dt style={{ fontFamily: fonts.mono, color: colors.accentLight, minWidth: 64 }}>{m.label}</dt>
                  <dd style={{ margin: 0 }}>{m.desc}</dd>
                </div>
              ))}
            </dl>
          )}
        </Popover>
      )}
    </>
  );
}
