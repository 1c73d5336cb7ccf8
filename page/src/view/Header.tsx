// The header: the logo at the left; the update badge and the maker's caption (which opens the
// About dialog) at the right. The effect view adds its amber "FX" caption.
import { useEffect, useState } from 'react';
import CloseIcon from '@mui/icons-material/Close';
import logo from '../assets/logo.png';
import { outbox } from '../stores/outbox';
import { kUpdatePageUrl } from '../serviceAddress';
import { colors, fonts, sizes, spacing } from '../theme';
import { AboutDialog, kMakerName } from './AboutDialog';
import { useUpdateStore } from './updateCheck';

function UpdateBadge() {
  const available = useUpdateStore((s) => s.available);
  const dismissed = useUpdateStore((s) => s.dismissed);
  useEffect(() => {
    if (outbox().hasHostBridge) void useUpdateStore.getState().check();
  }, []);
  if (!available || dismissed) return null;
  return (
    <span
      data-testid="update-badge"
      style={{
        display: 'inline-flex', alignItems: 'center', gap: spacing.small, padding: `1px ${spacing.medium}px`,
        borderRadius: sizes.panelRadius, background: colors.updateBadge, color: colors.stripText,
        fontFamily: fonts.mono, fontSize: sizes.caption - 2, fontWeight: 700,
      }}
    >
      <button
        type="button"
        onClick={() => outbox().openUrl(kUpdatePageUrl)}
        style={{ all: 'unset', cursor: 'pointer' }}
      >
        {`v${available} Update?`}
      </button>
      <button
        type="button"
        aria-label="Close"
        onClick={() => useUpdateStore.getState().dismiss()}
        style={{ all: 'unset', cursor: 'pointer', display: 'flex' }}
      >
        <CloseIcon style={{ fontSize: sizes.caption }} />
      </button>
    </span>
  );
}

export function Header({ fx = false }: { fx?: boolean }) {
  const [aboutOpen, setAboutOpen] = useState(false);
  const updateAnswered = useUpdateStore((s) => s.answered);
  return (
    <header data-update-check={updateAnswered ? 'answered' : 'pending'} style={{ display: 'flex', alignItems: 'center', height: sizes.headerHeight, gap: spacing.large, flex: 'none' }}>
      <img src={logo} alt={fx ? 'Morva-7 FX' : 'Morva-7'} style={{ height: sizes.logoHeight, width: 'auto', display: 'block' }} />
      {fx && (
        <span style={{ color: colors.fxCaption, fontFamily: fonts.mono, fontWeight: 700, letterSpacing: '0.15em', fontSize: sizes.caption }}>FX</span>
      )}
      <span style={{ flex: 1 }} />
      <UpdateBadge />
      <button
        type="button"
        data-testid="maker-caption"
        onClick={() => setAboutOpen(true)}
        style={{ all: 'unset', cursor: 'pointer', fontFamily: fonts.ui, fontSize: sizes.caption - 2, letterSpacing: '0.12em', color: colors.text, opacity: 0.8 }}
      >
        {kMakerName.toUpperCase()}
      </button>
      <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} fx={fx} />
    </header>
  );
}
