// The effect build's view frame.
import { colors, fonts } from '../theme';

export function FxView() {
  return (
    <div
      data-view="fx"
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        alignItems: 'center',
        padding: '0 18px',
        background: colors.panelEdge,
        color: colors.text,
        fontFamily: fonts.ui,
      }}
    >
      <span style={{ fontWeight: 700, fontSize: 20, letterSpacing: 3 }}>MORVA-7 FX</span>
    </div>
  );
}
