// The tone link toggle, shown only while both parts hold the same tone.
import { LazyTooltip } from '../controls/LazyTooltip';
import LinkIcon from '@mui/icons-material/Link';
import LinkOffIcon from '@mui/icons-material/LinkOff';
import { isSameTone } from '../params/linkMirror';
import { usePresetViewStore } from '../stores/presetViewStore';
import { useT } from '../texts/i18n';
import { colors, fonts, sizes, spacing } from '../theme';

export function useSameTone(): boolean {
  return usePresetViewStore((s) => isSameTone(s.upperTone.path, s.lowerTone.path, s.loadedUpperToneParams, s.loadedLowerToneParams));
}

export function LinkToggle({ withWord = false }: { withWord?: boolean }) {
  const tt = useT();
  const linked = usePresetViewStore((s) => s.linkEnabled);
  if (!useSameTone()) return null;
  return (
    <LazyTooltip title={tt(linked ? 'toneLinked' : 'toneUnlinked')} disableInteractive>
      <button
        type="button"
        data-testid="link-toggle"
        aria-label={linked ? 'Unlink Upper/Lower' : 'Link Upper/Lower'}
        aria-pressed={linked}
        onClick={() => usePresetViewStore.getState().toggleLink()}
        style={{
          all: 'unset', cursor: 'pointer', display: 'flex', alignItems: 'center', gap: 3, padding: `2px ${spacing.small}px`,
          borderRadius: spacing.small, color: linked ? colors.accentLight : colors.textDim,
          border: `1px solid ${linked ? colors.accentDark : colors.moduleEdge}`,
          fontFamily: fonts.ui, fontWeight: 600, fontSize: sizes.knobLabelLarge, letterSpacing: '0.06em',
        }}
      >
        {linked ? <LinkIcon style={{ fontSize: 16 }} /> : <LinkOffIcon style={{ fontSize: 16 }} />}
        {withWord && 'Link'}
      </button>
    </LazyTooltip>
  );
}
