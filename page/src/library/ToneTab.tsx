// A tone tab: its caption ("Edit" under it while it is the edit target; struck through with WHOLE
// MODE for the lower tab in Whole key mode), the badge of a just-loaded tone, the tone menu button
// and the steps through the flat tone list.
import { useEffect, useState, type CSSProperties, type HTMLAttributes } from 'react';
import IconButton from '@mui/material/IconButton';
import { LazyTooltip } from '../controls/LazyTooltip';
import ArrowDropDownIcon from '@mui/icons-material/ArrowDropDown';
import NavigateBeforeIcon from '@mui/icons-material/NavigateBefore';
import NavigateNextIcon from '@mui/icons-material/NavigateNext';
import { P, type Part } from '../params/paramIds';
import { usePresetViewStore, type ToneBadge } from '../stores/presetViewStore';
import { useT } from '../texts/i18n';
import { colors, fonts, sizes, spacing } from '../theme';
import { useOptionIndex } from '../view/synth/PanelModule';
import { useLibraryStore } from './libraryStore';
import { LibraryMenu } from './LibraryMenu';
import { chooseTone, copyToneFromOther, refreshLibrary, stepTone } from './presetActions';

export const kBadgeSolidMs = 5000;
export const kBadgeFadeMs = 1200;

function Badge({ badge }: { badge: ToneBadge }) {
  const [fading, setFading] = useState(false);
  useEffect(() => {
    setFading(false);
    const id = setTimeout(() => setFading(true), kBadgeSolidMs);
    return () => clearTimeout(id);
  }, [badge.seq]);
  return (
    <span
      data-testid="tone-badge"
      style={{
        display: 'inline-flex', alignItems: 'center', gap: 3, maxWidth: 120, minWidth: 0, padding: '1px 5px',
        borderRadius: 3, background: colors.accentDark, color: colors.text, fontFamily: fonts.mono, fontSize: sizes.caption - 3,
        opacity: fading ? 0 : 1, transition: fading ? `opacity ${kBadgeFadeMs}ms linear` : 'none',
      }}
    >
      <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{badge.name}</span>
      <span style={{ flex: 'none', fontWeight: 700, fontSize: sizes.caption - 5, padding: '0 2px', borderRadius: 2, background: colors.ledOnText, color: colors.accentLight }}>
        {badge.source === 'upper' ? 'U' : 'L'}
      </span>
    </span>
  );
}

export interface ToneTabProps {
  part: Part;
  /** Submenus open to the left (the tab at the bar's right edge). */
  leftward?: boolean;
  /** Drag handle props when the tabs can be reordered. */
  handle?: HTMLAttributes<HTMLElement>;
  style?: CSSProperties;
}

export function ToneTab({ part, leftward = false, handle, style }: ToneTabProps) {
  const tt = useT();
  const target = part === 'upper' ? 'upperTone' : 'lowerTone';
  const editing = usePresetViewStore((s) => s.editTarget === target);
  const badge = usePresetViewStore((s) => (part === 'upper' ? s.toneBadgeUpper : s.toneBadgeLower));
  const listEmpty = useLibraryStore((s) => s.toneList.length === 0);
  const whole = useOptionIndex(P.KeyMode, 4) === 0 && part === 'lower';
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const label = part === 'upper' ? 'UPPER TONE' : 'LOWER TONE';
  const select = () => usePresetViewStore.getState().setEditTarget(target);
  const small = { padding: 1, color: colors.textDim } as const;
  return (
    <div
      data-testid={`tone-tab-${part}`}
      data-editing={editing}
      style={{
        display: 'flex', alignItems: 'center', gap: spacing.small, height: 28, padding: `0 ${spacing.small}px 0 ${spacing.medium}px`,
        borderRadius: spacing.small, background: editing ? colors.cardSelected : 'transparent',
        border: `1px solid ${editing ? colors.accent : colors.moduleEdge}`, ...style,
      }}
    >
      <button
        type="button"
        {...handle}
        aria-label={`${label}${editing ? ' (editing)' : ''}`}
        aria-pressed={editing}
        onClick={select}
        style={{ all: 'unset', cursor: handle ? 'grab' : 'pointer', display: 'flex', flexDirection: 'column', alignItems: 'flex-start', lineHeight: 1.05, touchAction: 'none', whiteSpace: 'nowrap' }}
      >
        <span style={{ fontFamily: fonts.ui, fontWeight: 700, fontSize: sizes.knobLabelLarge + 1, letterSpacing: '0.08em', color: editing ? colors.accentLight : colors.text, textDecoration: whole ? 'line-through' : undefined }}>
          {label}
        </span>
        <span style={{ fontFamily: fonts.ui, fontSize: sizes.knobLabelSmall, letterSpacing: '0.08em', color: whole ? colors.updateBadge : colors.textDim, minHeight: 9 }}>
          {whole ? 'WHOLE MODE' : editing ? 'Edit' : ''}
        </span>
      </button>
      {badge && <Badge badge={badge} />}
      <LazyTooltip title={tt('presetLoad')} disableInteractive>
        <IconButton
          size="small"
          aria-label={`${label}: ${tt('presetLoad')}`}
          aria-haspopup="menu"
          data-testid={`tone-menu-${part}`}
          style={small}
          onClick={(e) => {
            select();
            refreshLibrary();
            setAnchor(e.currentTarget);
          }}
        >
          <ArrowDropDownIcon fontSize="small" />
        </IconButton>
      </LazyTooltip>
      <LazyTooltip title={tt('toneNavPrev')} disableInteractive>
        <span>
          <IconButton size="small" aria-label={`${label}: ${tt('toneNavPrev')}`} disabled={listEmpty} style={small} onClick={() => stepTone(part, -1)} data-testid={`tone-prev-${part}`}>
            <NavigateBeforeIcon fontSize="small" />
          </IconButton>
        </span>
      </LazyTooltip>
      <LazyTooltip title={tt('toneNavNext')} disableInteractive>
        <span>
          <IconButton size="small" aria-label={`${label}: ${tt('toneNavNext')}`} disabled={listEmpty} style={small} onClick={() => stepTone(part, 1)} data-testid={`tone-next-${part}`}>
            <NavigateNextIcon fontSize="small" />
          </IconButton>
        </span>
      </LazyTooltip>
      {anchor && (
        <LibraryMenu
          anchor={anchor}
          leftward={leftward}
          menu={{ kind: 'tone', part }}
          onChooseTone={(entry, source) => chooseTone(part, entry, source)}
          onCopyFromOther={() => copyToneFromOther(part)}
          onClose={() => setAnchor(null)}
        />
      )}
    </div>
  );
}
