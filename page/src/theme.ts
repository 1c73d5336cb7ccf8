// Colours, fonts and sizes of the page, in one place.
import { createTheme } from '@mui/material/styles';

export const colors = {
  background: '#606F77',
  panel: '#4f5d64',
  panelEdge: '#3b474d',
  strip: '#d0d8dd',
  text: '#eef3f5',
  textDim: 'rgba(238, 243, 245, 0.72)',
  accent: '#47a1c9',
  errorBackground: '#1a0000',
  errorText: '#ff9b9b',
  errorTitle: '#ff5252',
} as const;

export const fonts = {
  ui: '"Jost", "IPAGothic", sans-serif',
  mono: '"Red Hat Mono", "IPAGothic", monospace',
  errorMono: 'monospace',
} as const;

export const sizes = {
  caption: 13,
  errorText: 12,
  errorPadding: 16,
  panelRadius: 6,
} as const;

export const theme = createTheme({
  palette: {
    mode: 'dark',
    primary: { main: colors.accent },
    background: { default: colors.background, paper: colors.panel },
    text: { primary: colors.text },
  },
  typography: { fontFamily: fonts.ui },
});
