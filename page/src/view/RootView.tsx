// Chooses the view for the build. While the variant is unknown and a host is there, a plain
// area is shown, so that the instrument view never flashes up in an effect build. The baseline
// carries the theme's page-wide rules (no text selection outside fields that ask for it).
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider } from '@mui/material/styles';
import { useVariantStore } from '../stores/variantStore';
import { colors, theme } from '../theme';
import { FirstFrameWatch } from '../boot/FirstFrameWatch';
import { DialogHost } from '../controls/DialogHost';
import { FxView } from './FxView';
import { InstrumentView } from './InstrumentView';

export function RootView({ hasHostBridge, sayFirstFrame }: { hasHostBridge: boolean; sayFirstFrame?: (marksJson: string) => void }) {
  const variant = useVariantStore((s) => s.variant);
  const resolved = useVariantStore((s) => s.resolved);
  let view;
  if (variant === 'fx') view = <FxView />;
  else if (!resolved && hasHostBridge)
    view = <div data-view="pending" style={{ position: 'fixed', inset: 0, background: colors.background }} />;
  else view = <InstrumentView />;
  return (
    <ThemeProvider theme={theme}>
      <CssBaseline />
      {view}
      <DialogHost />
      <FirstFrameWatch hasHostBridge={hasHostBridge} say={sayFirstFrame} />
    </ThemeProvider>
  );
}
