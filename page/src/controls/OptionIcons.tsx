// Small line icons for wave and polarity options, drawn in the current text colour.
import type { ReactElement } from 'react';

const paths: Record<string, string> = {
  Triangle: 'M1 9 L5 2 L9 9 L13 2 L17 9',
  Sawtooth: 'M1 9 L8 2 L8 9 L15 2 L15 9',
  'Saw Up': 'M1 9 L8 2 L8 9 L15 2 L15 9',
  'Saw Down': 'M1 2 L8 9 L8 2 L15 9 L15 2',
  Pulse: 'M1 9 L1 2 L2.5 2 L2.5 9 L9 9 L9 2 L10.5 2 L10.5 9 L17 9',
  Square: 'M1 9 L1 2 L5 2 L5 9 L9 9 L9 2 L13 2 L13 9 L17 9',
  Noise: 'M1 6 L2.5 3 L3.5 8 L5 2 L6 7 L7.5 4 L8.5 9 L10 3 L11 6 L12.5 2 L13.5 8 L15 4 L17 6',
  Random: 'M1 7 L4 7 L4 3 L7 3 L7 8 L10 8 L10 2 L13 2 L13 5 L17 5',
  // envelope polarity: rising and falling envelope shapes
  NRM: 'M1 9 L4 2 L8 5 L13 5 L17 9',
  INV: 'M1 2 L4 9 L8 6 L13 6 L17 2',
};

export function hasOptionIcon(label: string): boolean {
  return label in paths;
}

export function OptionIcon({ label, size = 18 }: { label: string; size?: number }): ReactElement | null {
  const d = paths[label];
  if (!d) return null;
  return (
    <svg width={size} height={(size * 11) / 18} viewBox="0 0 18 11" aria-hidden="true">
      <path d={d} fill="none" stroke="currentColor" strokeWidth={1.4} strokeLinejoin="round" strokeLinecap="round" />
    </svg>
  );
}
