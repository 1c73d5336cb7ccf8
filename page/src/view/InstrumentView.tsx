// The instrument view: header, preset bar, the tone area (collapsed: the edit target's panel and
// one patch row; expanded: both panels with their patch rows), and the bottom row with wheels,
// effect chain, settings, help, volume and meter. Overlays sit above: signal flow and the grip.
import { Fragment, type ReactNode } from 'react';
import { P, type Part } from '../params/paramIds';
import { PartContext } from '../controls/paramHooks';
import { HintLabel } from '../controls/HintLabel';
import { OutputMeter } from '../controls/OutputMeter';
import { PerformanceWheels } from '../controls/Wheels';
import { ToggleRow } from '../controls/ToggleRow';
import { VerticalSlider } from '../controls/VerticalSlider';
import { EffectChainPanel } from '../effects/EffectChainPanel';
import { SysexMenus } from '../sysex/SysexMenus';
import { useParamStore } from '../stores/paramStore';
import { usePresetViewStore } from '../stores/presetViewStore';
import { LowerToneBar, PresetBar } from '../library';
import { LearnOverlay, LearnToolbar, PortMenu, useLearnStore } from '../learn';
import { layoutSize, useViewportStore, scaled } from '../stores/viewportStore';
import { brushedMetal, colors, fonts, opacities, sizes, spacing } from '../theme';
import { FlowOverlay } from './FlowOverlay';
import { Header } from './Header';
import { HelpArea } from './HelpArea';
import { ResizeGrip } from './ResizeGrip';
import { PanelModule, useOptionIndex } from './synth/PanelModule';
import { masterModules, patchModules, patchRowProportions, toneRows, type ModuleSpec } from './synth/panelTables';

export const kWaitingCaption = 'waiting for parameter schema from host...';
export const kVolumeScale: Readonly<Record<number, string>> = { 10: '0', 8: '-6', 6: '-12', 4: '-18', 2: '-24' };

const toneOf = (part: Part) => (part === 'upper' ? 'upper' : 'lower');

function Cells({ modules, split, part }: { modules: readonly ModuleSpec[]; split?: readonly number[]; part: Part }) {
  return (
    <div style={{ display: 'grid', gridTemplateColumns: (split ?? modules.map(() => 1)).map((f) => `minmax(0, ${f}fr)`).join(' '), gap: spacing.small, minWidth: 0 }}>
      {modules.map((m) => (
        <PanelModule key={m.id} layout={m} tone={toneOf(part)} />
      ))}
    </div>
  );
}

function TonePanel({ part }: { part: Part }) {
  return (
    <PartContext.Provider value={part}>
      <div data-tone-panel={part} style={{ display: 'flex', flexDirection: 'column', gap: spacing.small, flex: 2, minHeight: 0 }}>
        {toneRows.map((row, r) => (
          // A cell of one module with a minimum width (HPF) keeps it, or the module spills over its neighbour.
          <div key={r} style={{ display: 'grid', gridTemplateColumns: row.cells.map((c) => `minmax(${c.modules.length === 1 ? c.modules[0].minWidth ?? 0 : 0}px, ${c.flex}fr)`).join(' '), gap: spacing.small, flex: 1, minHeight: 0 }}>
            {row.cells.map((c, i) => (c.modules.length === 1 ? <Cells key={i} modules={c.modules} part={part} /> : <Cells key={i} modules={c.modules} split={c.split} part={part} />))}
          </div>
        ))}
      </div>
    </PartContext.Provider>
  );
}

/** Eight columns: the master modules (or empty cells) and the five patch-level modules of a part. */
function PatchRow({ part, withMaster }: { part: Part | null; withMaster: boolean }) {
  const patch = (
    <>
      {patchModules.map((m) => (
        <PanelModule key={m.id} layout={m} tone="patch" />
      ))}
    </>
  );
  return (
    <div
      data-patch-row={part ?? 'edit-target'}
      style={{ display: 'grid', gridTemplateColumns: patchRowProportions.map((f) => `minmax(0, ${f}fr)`).join(' '), gap: spacing.small, flex: 'none' }}
    >
      {withMaster ? masterModules.map((m) => <PanelModule key={m.id} layout={m} tone="patch" />) : [0, 1, 2].map((k) => <div key={k} />)}
      {part ? <PartContext.Provider value={part}>{patch}</PartContext.Provider> : patch}
    </div>
  );
}

function Fade({ opacity, ms, children, testId }: { opacity: number; ms: number; children: ReactNode; testId: string }) {
  return (
    <div data-testid={testId} style={{ display: 'flex', flexDirection: 'column', gap: spacing.small, opacity, transition: `opacity ${ms}ms`, flex: 1, minHeight: 0 }}>
      {children}
    </div>
  );
}

function ToneArea() {
  const editTarget = usePresetViewStore((s) => s.editTarget);
  const renderedLower = usePresetViewStore((s) => s.renderedLower);
  const expanded = usePresetViewStore((s) => s.expandedTones);
  const upperHidden = usePresetViewStore((s) => s.upperHidden);
  const whole = useOptionIndex(P.KeyMode, 4) === 0;
  const lowerOpacity = whole ? opacities.dimmed : 1;
  if (!renderedLower) {
    const part: Part = editTarget === 'lowerTone' ? 'lower' : 'upper';
    return (
      <Fade testId="tone-area" opacity={upperHidden ? 0 : 1} ms={100}>
        <div style={{ display: 'flex', flexDirection: 'column', flex: 2, minHeight: 0, opacity: part === 'lower' ? lowerOpacity : 1 }}>
          <TonePanel part={part} />
        </div>
        <PatchRow part={null} withMaster />
      </Fade>
    );
  }
  return (
    <>
      <Fade testId="upper-area" opacity={upperHidden ? 0 : 1} ms={100}>
        <TonePanel part="upper" />
        <PatchRow part="upper" withMaster={false} />
      </Fade>
      <Fade testId="lower-area" opacity={expanded ? lowerOpacity : 0} ms={200}>
        <LowerToneBar />
        <TonePanel part="lower" />
        <PatchRow part="lower" withMaster />
      </Fade>
    </>
  );
}

/** SYSEX: label, the link's port menu and the Import, Export and Dump menus. */
function SysexSection() {
  const caption = { fontSize: sizes.knobLabelSmall, color: colors.textDim } as const;
  return (
    <div data-testid="sysex-section" style={{ display: 'flex', alignItems: 'center', gap: spacing.small }}>
      <HintLabel text="SYSEX" hintKey="sysex" style={caption} />
      <PortMenu />
      <SysexMenus />
    </div>
  );
}

function Section({ children, grow, testId }: { children: ReactNode; grow?: number; testId?: string }) {
  return (
    <div
      data-testid={testId}
      style={{ display: 'flex', gap: spacing.large, padding: spacing.medium, borderRadius: sizes.moduleRadius, background: colors.moduleBody, border: `1px solid ${colors.moduleEdge}`, flex: grow ?? 'none', minWidth: 0 }}
    >
      {children}
    </div>
  );
}

function BottomRow() {
  const uiScale = useViewportStore((s) => s.controlScale);
  const sliderH = scaled(58, 84, uiScale);
  return (
    <div data-testid="bottom-row" style={{ display: 'flex', gap: spacing.small, minHeight: sizes.bottomRowMin, flex: 'none' }}>
      <Section>
        <PerformanceWheels />
      </Section>
      <Section grow={1}>
        <EffectChainPanel variant="synth" />
      </Section>
      <Section>
        <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.small, justifyContent: 'space-between' }}>
          <ToggleRow param={P.GlobalOversampling} label="OVERSAMPLING" />
          <ToggleRow param={P.GlobalPolyphony} label="POLYPHONY" />
          <SysexSection />
          <HelpArea />
        </div>
      </Section>
      <Section>
        <VerticalSlider param={P.MasterVolume} label="VOLUME" scale="left" scaleLabels={kVolumeScale} height={sliderH} />
        <OutputMeter height={sliderH + 30} />
      </Section>
    </div>
  );
}

/** While learning, the learn toolbar in one line over the middle of the header. */
function LearnToolbarStrip() {
  const learning = useLearnStore((s) => s.active);
  if (!learning) return null;
  return (
    <div data-testid="learn-toolbar-strip" style={{ position: 'absolute', top: 0, left: '50%', transform: 'translateX(-50%)', height: sizes.headerHeight, display: 'flex', alignItems: 'center', zIndex: 2 }}>
      <LearnToolbar />
    </div>
  );
}

export function InstrumentView() {
  const isInitialized = useParamStore((s) => s.isInitialized);
  // Below the smallest layout the content keeps that layout's size and the view scrolls.
  const renderedLower = usePresetViewStore((s) => s.renderedLower);
  const [minWidth, minHeight] = layoutSize(0, 0, renderedLower);
  return (
    <div
      data-view="synth"
      style={{
        position: 'fixed',
        inset: 0,
        overflow: 'auto',
        background: colors.background,
        color: colors.text,
        fontFamily: fonts.ui,
      }}
    >
      <div
        data-testid="synth-content"
        style={{
          boxSizing: 'border-box',
          position: 'relative',
          minWidth,
          minHeight: `max(100%, ${minHeight}px)`,
          display: 'flex',
          flexDirection: 'column',
          gap: spacing.small,
          padding: `0 ${sizes.margin}px ${sizes.margin}px`,
          background: brushedMetal,
        }}
      >
        <Header />
        <LearnToolbarStrip />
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
        <PresetBar />
        <Fragment>
          <ToneArea />
        </Fragment>
        <BottomRow />
        <LearnOverlay />
      </div>
      <FlowOverlay />
      <ResizeGrip />
    </div>
  );
}
