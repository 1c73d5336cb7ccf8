// A framed module: a title strip in its panel's colour and the controls below. Modules that can be
// copied show copy and paste icons in the strip a moment after the pointer enters.
import { FitText } from './FitText';
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import ContentPasteIcon from '@mui/icons-material/ContentPaste';
import Tooltip from '@mui/material/Tooltip';
import { useT } from '../texts/i18n';
import { colors, sizes, spacing, timings } from '../theme';
import type { ModuleDescriptor } from './logic/moduleClipboard';
import { copyModule, pasteModule } from './moduleClipboardActions';
import { usePartInFocus } from './paramHooks';
import { ruleClass } from './sharedRules';

export type ModuleTone = 'upper' | 'lower' | 'patch';

export interface ModuleFrameProps {
  title: string;
  tone: ModuleTone;
  descriptor?: ModuleDescriptor;
  children: ReactNode;
  /** Layout of the body beside the frame's own (panels spread their controls). */
  bodyStyle?: CSSProperties;
}

type Feedback = 'ok' | 'refused' | null;

const stripColour: Record<ModuleTone, string> = {
  upper: colors.stripUpper,
  lower: colors.stripLower,
  patch: colors.accent,
};

function StripIcon(props: { label: string; feedback: Feedback; onClick: () => void; children: ReactNode }) {
  const colour = props.feedback === 'ok' ? colors.ok : props.feedback === 'refused' ? colors.refused : colors.stripText;
  return (
    <Tooltip title={props.label} enterDelay={timings.optionTooltipMs} disableInteractive>
      <button
        type="button"
        aria-label={props.label}
        data-feedback={props.feedback ?? ''}
        onClick={props.onClick}
        style={{
          width: sizes.iconButton,
          height: sizes.iconButton,
          padding: 0,
          border: 'none',
          background: 'transparent',
          color: colour,
          cursor: 'pointer',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        {props.children}
      </button>
    </Tooltip>
  );
}

/** Sent (bubbling) by a module frame once its strip's icons show. */
export const kStripIconsShownEvent = 'mv7-strip-icons-shown';

export function ModuleFrame({ title, tone, descriptor, children, bodyStyle }: ModuleFrameProps) {
  const tt = useT();
  const part = usePartInFocus();
  const [iconsShown, setIconsShown] = useState(false);
  // The icons (each with its tooltip) are built when first shown, not with every module of the view.
  const [iconsBuilt, setIconsBuilt] = useState(false);
  const [copyFeedback, setCopyFeedback] = useState<Feedback>(null);
  const [pasteFeedback, setPasteFeedback] = useState<Feedback>(null);
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);
  const showTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => () => {
    timers.current.forEach(clearTimeout);
    if (showTimer.current) clearTimeout(showTimer.current);
  }, []);

  // Shown icons are new things on the panel: whatever keeps its labels off the controls (the flow
  // overlay) places them again, now that they are laid out.
  const section = useRef<HTMLElement>(null);
  useEffect(() => {
    if (iconsShown) section.current?.dispatchEvent(new CustomEvent(kStripIconsShownEvent, { bubbles: true }));
  }, [iconsShown]);

  const flash = (set: (f: Feedback) => void, f: Feedback) => {
    set(f);
    timers.current.push(setTimeout(() => set(null), timings.feedbackMs));
  };

  return (
    <section
      ref={section}
      aria-label={title}
      data-module-kind={descriptor?.kind}
      onPointerEnter={() => {
        if (!descriptor) return;
        // A second enter (a child's pointer events) must not orphan the first timer.
        if (showTimer.current) clearTimeout(showTimer.current);
        showTimer.current = setTimeout(() => {
          setIconsBuilt(true);
          setIconsShown(true);
        }, timings.moduleIconsDelayMs);
      }}
      onPointerLeave={() => {
        if (showTimer.current) clearTimeout(showTimer.current);
        setIconsShown(false);
      }}
      className={ruleClass.moduleFrame}
    >
      <header className={ruleClass.moduleStrip} style={{ background: stripColour[tone] }}>
        <FitText text={title} style={{ flex: '0 1 auto' }} />
        {descriptor && iconsBuilt && (
          <span style={{ display: iconsShown ? 'flex' : 'none', gap: spacing.tight }}>
            <StripIcon
              label={tt('moduleParamsCopy')}
              feedback={copyFeedback}
              onClick={() => void copyModule(descriptor, part).then((ok) => ok && flash(setCopyFeedback, 'ok'))}
            >
              <ContentCopyIcon style={{ fontSize: sizes.iconButton - 3 }} />
            </StripIcon>
            <StripIcon
              label={tt('moduleParamsPaste')}
              feedback={pasteFeedback}
              onClick={() =>
                void pasteModule(descriptor, part).then((r) => {
                  if (r === 'pasted') flash(setPasteFeedback, 'ok');
                  else if (r === 'refused') flash(setPasteFeedback, 'refused');
                })
              }
            >
              <ContentPasteIcon style={{ fontSize: sizes.iconButton - 3 }} />
            </StripIcon>
          </span>
        )}
      </header>
      <div style={{ display: 'flex', gap: spacing.large, padding: spacing.large, alignItems: 'flex-start', flexWrap: 'wrap', ...bodyStyle }}>
        {children}
      </div>
    </section>
  );
}
