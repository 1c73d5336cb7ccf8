// A framed module: a title strip in its panel's colour and the controls below. Modules that can be
// copied show copy and paste icons a moment after the pointer enters: at the strip's right end
// when the title leaves them room, else on a small plate of the strip's colour at the first place
// (above the strip, under the module, then inside it) where they cover nothing a player reads.
// The icons never take the title's width, so a title is as whole with them as without.
import { FitText } from './FitText';
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import ContentPasteIcon from '@mui/icons-material/ContentPaste';
import Tooltip from '@mui/material/Tooltip';
import { useT } from '../texts/i18n';
import { colors, sizes, spacing, timings } from '../theme';
import type { ModuleDescriptor } from './logic/moduleClipboard';
import { copyModule, pasteModule } from './moduleClipboardActions';
import { usePartInFocus } from './paramHooks';
import { kPanelReadables, ruleClass } from './sharedRules';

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

/**
 * Where the icons' plate goes (relative to the strip) when the title leaves no room beside it: the
 * first place whose box covers none of the panel's readables: above the strip (right, left, middle),
 * under the module's foot (right, left), else the free place inside the module nearest the strip's
 * right end; above at the right when there is none.
 */
function plateCorner(module: HTMLElement, strip: HTMLElement, icons: HTMLElement): { left: number; top: number } {
  const s = strip.getBoundingClientRect();
  const m = module.getBoundingClientRect();
  const [w, h] = [icons.offsetWidth + 2 * spacing.tight, icons.offsetHeight + 1];
  const inset = spacing.medium;
  const above: [number, number][] = [
    [s.right - inset - w, s.top - h],
    [s.left + inset, s.top - h],
    [(s.left + s.right - w) / 2, s.top - h],
    [m.right - inset - w, m.bottom],
    [m.left + inset, m.bottom],
  ];
  const inside: [number, number][] = [];
  for (let y = s.bottom + spacing.tight; y + h <= m.bottom - spacing.tight; y += 4)
    for (let x = m.left + spacing.tight; x + w <= m.right - spacing.tight; x += 4) inside.push([x, y]);
  inside.sort((a, b) => Math.hypot(s.right - a[0] - w, a[1] - s.bottom) - Math.hypot(s.right - b[0] - w, b[1] - s.bottom));
  const readables = [...document.querySelectorAll(kPanelReadables)]
    .filter((e) => !icons.contains(e))
    .map((e) => e.getBoundingClientRect())
    .filter((r) => r.width > 0);
  const free = [...above, ...inside].find(([x, y]) => readables.every((r) => r.right <= x || r.left >= x + w || r.bottom <= y || r.top >= y + h));
  const [x, y] = free ?? above[0];
  return { left: x - s.left, top: y - s.top };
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
  // Beside the title when the strip has room for them after its text, else on the tab.
  const header = useRef<HTMLElement>(null);
  const icons = useRef<HTMLSpanElement>(null);
  const [plate, setPlate] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const strip = header.current;
    const text = strip?.firstElementChild as HTMLElement | null;
    const own = icons.current;
    if (!iconsShown || !strip || !text || !own || !section.current) return;
    const pad = parseFloat(getComputedStyle(strip).paddingLeft) + parseFloat(getComputedStyle(strip).paddingRight);
    if (strip.clientWidth - pad - text.scrollWidth >= own.offsetWidth + spacing.tight) return setPlate(null);
    setPlate(plateCorner(section.current, strip, own));
  }, [iconsShown, title]);
  // Sent once the icons stand where they stay (the plate's place is set before this runs).
  useEffect(() => {
    if (iconsShown) section.current?.dispatchEvent(new CustomEvent(kStripIconsShownEvent, { bubbles: true }));
  }, [iconsShown, plate]);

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
      <header ref={header} className={ruleClass.moduleStrip} style={{ background: stripColour[tone], position: 'relative' }}>
        <FitText text={title} style={{ flex: '0 1 auto' }} />
        {descriptor && iconsBuilt && (
          <span
            ref={icons}
            data-strip-icons={plate ? 'plate' : 'strip'}
            style={{
              display: iconsShown ? 'flex' : 'none',
              gap: spacing.tight,
              position: 'absolute',
              zIndex: 1,
              ...(plate
                ? { left: plate.left, top: plate.top, padding: `1px ${spacing.tight}px 0`, background: stripColour[tone], borderRadius: sizes.moduleRadius / 2 }
                : { right: spacing.medium, top: '50%', transform: 'translateY(-50%)' }),
            }}
          >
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
