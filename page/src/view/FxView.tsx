// The effect builds' view: 900 × 200, no scrolling. Header, then one brushed-metal panel with the
// effect chain (with the patch volume), the language buttons with the manual's button, the master
// volume and the meter.
import { P } from '../params/paramIds';
import { HintLabel } from '../controls/HintLabel';
import { OutputMeter } from '../controls/OutputMeter';
import { VerticalSlider } from '../controls/VerticalSlider';
import { EffectChainPanel } from '../effects/EffectChainPanel';
import { brushedMetal, colors, fonts, sizes, spacing } from '../theme';
import { Header } from './Header';
import { LanguageButtons, ManualButton } from './HelpArea';
import { kVolumeScale } from './InstrumentView';

export function FxView() {
  return (
    <div
      data-view="fx"
      style={{
        position: 'fixed',
        inset: 0,
        overflow: 'hidden',
        boxSizing: 'border-box',
        display: 'flex',
        flexDirection: 'column',
        padding: `0 ${sizes.margin}px ${sizes.margin}px`,
        background: colors.background,
        color: colors.text,
        fontFamily: fonts.ui,
      }}
    >
      <Header fx />
      <div
        data-testid="fx-panel"
        style={{ flex: 1, minHeight: 0, display: 'flex', gap: spacing.large * 1.6, padding: spacing.large * 1.6, paddingTop: spacing.large, paddingBottom: spacing.medium, background: brushedMetal, borderRadius: sizes.panelRadius }}
      >
        <EffectChainPanel variant="fx" />
        <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.tight, paddingTop: 22, paddingLeft: spacing.large, borderLeft: `1px solid ${colors.moduleEdge}`, width: 40 }}>
          <HintLabel text="HINT" hintKey="hintLanguage" style={{ fontSize: sizes.knobLabelSmall, color: colors.textDim }} />
          <LanguageButtons vertical />
          <div data-testid="fx-manual" style={{ marginTop: spacing.small }}>
            <ManualButton />
          </div>
        </div>
        {/* Tall enough that the six dB marks stay apart from one another and from the readout. */}
        <VerticalSlider param={P.MasterVolume} label="VOLUME" scale="left" scaleLabels={kVolumeScale} height={92} />
        <div style={{ paddingTop: 20, paddingBottom: 10, display: 'flex' }}>
          <OutputMeter height={86} />
        </div>
      </div>
    </div>
  );
}
