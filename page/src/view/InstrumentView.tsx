// The instrument view's frame: the top bar and the panel area. Until the parameter schema has
// arrived the panels show the waiting caption.
import { useParamStore } from '../stores/paramStore';
import { colors, fonts, sizes } from '../theme';

export const kWaitingCaption = 'waiting for parameter schema from host...';

export function InstrumentView() {
  const isInitialized = useParamStore((s) => s.isInitialized);
  return (
    <div
      data-view="synth"
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        flexDirection: 'column',
        background: colors.background,
        color: colors.text,
        fontFamily: fonts.ui,
      }}
    >
      <header
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 12,
          height: 44,
          padding: '0 18px',
          background: colors.panelEdge,
          borderBottom: `1px solid ${colors.panel}`,
        }}
      >
        <span style={{ fontWeight: 700, fontSize: 20, letterSpacing: 3 }}>MORVA-7</span>
        <span style={{ fontSize: 11, letterSpacing: 2, color: colors.textDim }}>BI-TIMBRAL POLYPHONIC SYNTHESIZER</span>
      </header>
      <main style={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 12, padding: 14, minHeight: 0 }}>
        {!isInitialized && (
          <div
            data-testid="waiting-caption"
            style={{
              alignSelf: 'center',
              padding: '6px 18px',
              border: `1px dashed ${colors.textDim}`,
              borderRadius: sizes.panelRadius,
              fontFamily: fonts.mono,
              fontSize: sizes.caption,
              color: colors.textDim,
            }}
          >
            {kWaitingCaption}
          </div>
        )}
        <section
          data-testid="panels"
          style={{
            flex: 1,
            borderRadius: sizes.panelRadius,
            background: colors.panel,
            boxShadow: `inset 0 0 0 1px ${colors.panelEdge}`,
          }}
        />
      </main>
    </div>
  );
}
