// The help area of the settings column: the hint language buttons, the signal-flow switch and the
// manual menu (online, or the PDF through the host).
import { useState } from 'react';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { LazyTooltip } from '../controls/LazyTooltip';
import AccountTreeIcon from '@mui/icons-material/AccountTree';
import MenuBookIcon from '@mui/icons-material/MenuBook';
import { HintLabel } from '../controls/HintLabel';
import { buttonStyle } from '../controls/OptionSelector';
import { ruleClass } from '../controls/sharedRules';
import { outbox } from '../stores/outbox';
import { usePrefsStore, type Lang } from '../stores/prefsStore';
import { kHasService, kManualUrl } from '../serviceAddress';
import { useT } from '../texts/i18n';
import { colors, sizes, spacing } from '../theme';

export function LanguageButtons({ vertical = false }: { vertical?: boolean }) {
  const lang = usePrefsStore((s) => s.lang);
  return (
    <div role="radiogroup" aria-label="Language" style={{ display: 'flex', flexDirection: vertical ? 'column' : 'row', gap: spacing.tight }}>
      {(['en', 'ja'] as Lang[]).map((l) => (
        <button
          key={l}
          type="button"
          role="radio"
          aria-checked={lang === l}
          onClick={() => usePrefsStore.getState().setLang(l)}
          className={ruleClass.optionButton}
          style={buttonStyle(lang === l, true, sizes.selectorButtonWidth * 0.6, sizes.selectorButtonHeight)}
        >
          {l.toUpperCase()}
        </button>
      ))}
    </div>
  );
}

const caption = { fontSize: sizes.knobLabelSmall, color: colors.textDim } as const;
const iconButton = (lit: boolean) => ({ ...buttonStyle(lit, true, sizes.selectorButtonWidth * 0.6, sizes.selectorButtonHeight + 2), gap: 2 });

/** The manual button and its menu: the online manual, or the PDF in the page's language. */
export function ManualButton() {
  const tt = useT();
  const lang = usePrefsStore((s) => s.lang);
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <LazyTooltip title={tt('manualTooltip')} disableInteractive>
        <button
          type="button"
          aria-label={tt('manualTooltip')}
          aria-haspopup="menu"
          onClick={(e) => setMenuAnchor(e.currentTarget)}
          className={ruleClass.optionButton}
          style={iconButton(false)}
        >
          <MenuBookIcon style={{ fontSize: 11 }} />
        </button>
      </LazyTooltip>
      <Menu anchorEl={menuAnchor} open={menuAnchor !== null} onClose={() => setMenuAnchor(null)}>
        <MenuItem
          onClick={() => {
            setMenuAnchor(null);
            // With no web service built in, the online manual is the local one.
            if (kHasService) outbox().openUrl(kManualUrl);
            else outbox().openManualPdf(lang);
          }}
        >
          {tt('manualOnline')}
        </MenuItem>
        <MenuItem
          onClick={() => {
            setMenuAnchor(null);
            outbox().openManualPdf(lang);
          }}
        >
          {tt('manualPdf')}
        </MenuItem>
      </Menu>
    </>
  );
}

export function HelpArea() {
  const tt = useT();
  const flowOn = usePrefsStore((s) => s.flowOverlayEnabled);
  return (
    <div data-testid="help-area" style={{ display: 'flex', gap: spacing.large, alignItems: 'flex-start' }}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.tight }}>
        <HintLabel text="HINT" hintKey="hintLanguage" style={caption} />
        <LanguageButtons />
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.tight }}>
        <span style={{ ...caption, textTransform: 'uppercase', letterSpacing: '0.06em', textAlign: 'center' }}>HELP</span>
        <div style={{ display: 'flex', gap: spacing.tight }}>
          <LazyTooltip title={tt(flowOn ? 'flowOverlayToggleOn' : 'flowOverlayToggleOff')} disableInteractive>
            <button
              type="button"
              data-testid="flow-toggle"
              aria-pressed={flowOn}
              aria-label={tt(flowOn ? 'flowOverlayToggleOn' : 'flowOverlayToggleOff')}
              onClick={() => usePrefsStore.getState().setFlowOverlayEnabled(!flowOn)}
              className={ruleClass.optionButton}
              style={{ ...iconButton(flowOn), opacity: flowOn ? 1 : 0.55 }}
            >
              ?<AccountTreeIcon style={{ fontSize: 10 }} />
            </button>
          </LazyTooltip>
          <ManualButton />
        </div>
      </div>
    </div>
  );
}
