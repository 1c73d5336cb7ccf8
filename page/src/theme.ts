// Colours, fonts and sizes of the page, in one place. Components take every look from here.
import { createTheme } from '@mui/material/styles';

export const colors = {
  // page and surfaces
  background: '#606F77',
  surface: '#252525',
  panel: '#0b0b0b',
  panelEdge: '#2b3236',
  text: '#e0e0e0',
  textDim: '#a0a0a0',
  // accent family
  accent: '#4fc3f7',
  accentLight: '#8bf6ff',
  accentDark: '#0093c4',
  secondary: '#ff5a00',
  // module title strips
  strip: '#d0d8dd',
  stripUpper: '#d0d8dd',
  stripLower: '#b8c2c7',
  stripText: '#12181b',
  moduleBody: 'rgba(20, 24, 27, 0.78)',
  moduleEdge: 'rgba(255, 255, 255, 0.10)',
  // controls
  knobTrack: 'rgba(255, 255, 255, 0.10)',
  knobCap: '#1c2226',
  knobCapEdge: '#3a444a',
  disabled: '#7a7a7a',
  readout: '#cfe9f5',
  ledOff: '#1a2328',
  ledOffText: '#8a979e',
  ledOnText: '#061018',
  scaleMark: 'rgba(224, 224, 224, 0.55)',
  thumbLight: '#e9eef0',
  thumbMid: '#9aa5ab',
  thumbDark: '#5b666c',
  thumbLine: '#101416',
  slot: '#050607',
  // a module's edge shadow, from its own edge outwards (the slot colour fading)
  frameShadowNear: 'rgba(5, 6, 7, 0.85)',
  frameShadowMid: 'rgba(5, 6, 7, 0.45)',
  frameShadowFar: 'rgba(5, 6, 7, 0.18)',
  // meter
  meterBack: '#161616',
  meterYellow: '#ffeb3b',
  meterRed: '#ff5252',
  meterPeakWhite: 'rgba(255, 255, 255, 0.85)',
  meterTick: 'rgba(255, 255, 255, 0.28)',
  // feedback
  ok: '#0a7d28',
  refused: '#b04a4a',
  entryError: '#e53935',
  // hint popover
  hintBackground: '#1f2429',
  hintText: 'rgba(230, 238, 242, 0.92)',
  hintBorder: 'rgba(79, 195, 247, 0.35)',
  hintShadow: '0 6px 18px rgba(0, 0, 0, 0.55)',
  hintUnderline: '#8bf6ff',
  // menus and tooltips
  menu: '#d8dcde',
  menuText: '#1a2126',
  menuSelected: 'rgba(79, 195, 247, 0.32)',
  tooltip: '#4c5862',
  // flow overlay and header
  flowAudio: '#64a8ff',
  flowMod: '#ff6b6b',
  flowBorder: 'rgba(139, 246, 255, 0.75)',
  flowLabel: '#ffffff',
  flowLabelPlate: 'rgba(11, 11, 11, 0.85)',
  updateBadge: '#ffab00',
  fxCaption: '#ffab00',
  cardSelected: '#1a2126',
  cardSelectedText: '#e0e0e0',
  card: '#d8dcde',
  cardText: '#1a2126',
  // error boundary
  errorBackground: '#1a0000',
  errorText: '#ff9b9b',
  errorTitle: '#ff5252',
} as const;

// The MIDI-learn overlay: selected targets orange, assigned ones blue, free ones a fainter blue.
export const learnColors = {
  selectedBorder: '#ffab00',
  selectedFill: 'rgba(255,171,0,0.5)',
  selectedFillHover: 'rgba(255,171,0,0.6)',
  assignedBorder: '#4fc3f7',
  assignedFill: 'rgba(79,195,247,0.52)',
  assignedFillHover: 'rgba(79,195,247,0.62)',
  freeBorder: 'rgba(79,195,247,0.5)',
  freeFill: 'rgba(79,195,247,0.12)',
  freeFillHover: 'rgba(79,195,247,0.24)',
  chipOrange: '#ffab00',
  chipGrey: '#6b767c',
  clearHover: '#e53935',
} as const;

export const fonts = {
  ui: [
    'Jost', 'Roboto', '"Helvetica Neue"', 'Arial', '"BIZ UDゴシック"', '"BIZ UDPゴシック"', '"ヒラギノ角ゴ Pro W3"',
    '"ヒラギノ角ゴ W3"', '"Hiragino Kaku Gothic Pro"', '"Noto Sans JP"', '-apple-system', 'BlinkMacSystemFont',
    '"Segoe UI"', 'sans-serif',
  ].join(', '),
  mono: '"Red Hat Mono", "Noto Sans Mono CJK JP", monospace',
  errorMono: 'monospace',
} as const;

export const sizes = {
  caption: 13,
  errorText: 12,
  errorPadding: 16,
  panelRadius: 8,
  moduleRadius: 6,
  stripHeight: 16,
  stripTitle: 9.5,
  knobDiameter: 40,
  knobDiameterCompact: 32,
  knobStroke: 5,
  knobLabelSmall: 8,
  knobLabelLarge: 10,
  readoutSmall: 8,
  readoutLarge: 9,
  sliderWidth: 20,
  sliderHeight: 96,
  selectorButtonWidth: 36,
  selectorButtonHeight: 16,
  selectorButtonHeightCompact: 12,
  selectorText: 8.5,
  wheelWidth: 10,
  wheelHeight: 75,
  meterMinHeight: 30,
  meterScaleText: 7,
  envelopeHeight: 60,
  envelopeHeightCompact: 40,
  entryWidth: 72,
  entryHeight: 22,
  entryText: 13,
  hintMaxWidth: 380,
  hintPadding: 12,
  hintTitle: 11,
  hintBody: 12,
  iconButton: 14,
  logoHeight: 19,
  margin: 16,
  headerHeight: 26,
  presetBarHeight: 34,
  bottomRowMin: 115,
  gripSize: 24,
  slotKnob: 36,
  fxViewWidth: 900,
  fxViewHeight: 200,
} as const;

export const opacities = {
  dimmed: 0.4,
  flowDimmed: 0.35,
  bypassedCard: 0.5,
  bypassedCardSelected: 0.7,
  draggedCard: 0.35,
  bypassedEditor: 0.45,
} as const;

export const spacing = {
  hair: 1,
  tight: 2,
  small: 4,
  medium: 6,
  large: 10,
} as const;

export const timings = {
  moduleIconsDelayMs: 350,
  feedbackMs: 900,
  optionTooltipMs: 250,
  doubleClickMs: 350,
  doubleClickPx: 6,
  dragThresholdPx: 3,
  bendSpringMs: 140,
  wheelHoldMs: 250,
  peakHoldMs: 2000,
} as const;

// Brushed metal: horizontally stretched fractal noise, grey, over the near-black panel colour.
const brushedSvg =
  "<svg xmlns='http://www.w3.org/2000/svg' width='320' height='320'>" +
  "<filter id='n'><feTurbulence type='fractalNoise' baseFrequency='0.004 0.9' numOctaves='3' seed='7'/>" +
  "<feColorMatrix type='saturate' values='0'/></filter>" +
  "<rect width='100%' height='100%' filter='url(#n)' opacity='0.22'/></svg>";
export const brushedMetal = `url("data:image/svg+xml;utf8,${encodeURIComponent(brushedSvg)}") repeat, ${colors.panel}`;

export const theme = createTheme({
  palette: {
    mode: 'dark',
    primary: { main: colors.accent, light: colors.accentLight, dark: colors.accentDark },
    secondary: { main: colors.secondary },
    background: { default: colors.background, paper: colors.surface },
    text: { primary: colors.text, secondary: colors.textDim },
  },
  shape: { borderRadius: sizes.panelRadius },
  typography: {
    fontFamily: fonts.ui,
    h6: { fontSize: '1.1rem', fontWeight: 500 },
  },
  components: {
    MuiCssBaseline: {
      styleOverrides: {
        body: { userSelect: 'none', WebkitUserSelect: 'none' },
        // Typed fields keep their own selection.
        'input, textarea': { userSelect: 'text', WebkitUserSelect: 'text' },
      },
    },
    MuiTooltip: { styleOverrides: { tooltip: { backgroundColor: colors.tooltip } } },
    MuiMenu: {
      styleOverrides: {
        paper: { backgroundColor: colors.menu, color: colors.menuText },
      },
    },
    MuiMenuItem: {
      styleOverrides: {
        root: { '&.Mui-selected': { backgroundColor: colors.menuSelected } },
      },
    },
    MuiDialog: { styleOverrides: { paper: { backgroundColor: colors.surface, backgroundImage: 'none' } } },
    MuiDialogTitle: { styleOverrides: { root: { fontSize: '1.1rem', fontWeight: 500 } } },
  },
});
