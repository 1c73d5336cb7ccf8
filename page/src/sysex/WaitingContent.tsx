// A waiting dialog's body: a progress circle beside the text.
import CircularProgress from '@mui/material/CircularProgress';
import { colors, fonts, spacing } from '../theme';

export function WaitingContent({ text }: { text: string }) {
  return (
    <div data-testid="sysex-waiting" style={{ display: 'flex', alignItems: 'flex-start', gap: spacing.large }}>
      <CircularProgress size={36} style={{ flex: 'none' }} />
      <div style={{ whiteSpace: 'pre-wrap', color: colors.text, fontFamily: fonts.ui }}>{text}</div>
    </div>
  );
}
