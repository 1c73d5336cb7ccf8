// The output meter: two bars with a scale. Each bar is its full colour scale, from the accent to red
// at the top, under a cover of the bar's background that a transform shrinks towards the top as the
// level rises (so a colour always stands for the same level), with a peak line moved the same way:
// the only things that change as levels move; the tick marks and the scale's
// numbers are drawn once, on a canvas at the device pixel ratio laid over them. A web view without
// a GPU repaints a changing canvas at several times the cost of a moved element (measured with
// bench/editor: the canvas bars took about 12 % of a core with a chord playing, these about 1 %).
// Levels are read from the control store by subscription and shown at most kMeterFrameMs apart: a
// level change touches only the bars and never re-renders a component, and a meter at rest
// changes nothing and wakes for nothing.
import { memo, useEffect, useRef } from 'react';
import { ControlTag } from '../bridge/tags';
import { useControlStore } from '../stores/controlStore';
import { colors, fonts, sizes, timings } from '../theme';
import { kMeterFrameMs, kMeterTicksDb, kNoSignalDb, kPeakRedDb, levelFraction, nextPeak, peakDrawn, type Peak } from './logic/meter';

export interface OutputMeterProps {
  height?: number;
}

const kBarWidth = 6;
const kGap = 2;
const kScaleWidth = 16;
const kBarsWidth = 2 * kBarWidth + kGap;
const kPeakLine = 1.5;

// The moving elements of each channel.
export interface MeterBars {
  covers: HTMLElement[];
  peaks: HTMLElement[];
}

// Shows the levels and peak lines on the bars; a style is written only when it changes.
export function showLevels(bars: MeterBars, height: number, levels: [number, number], peaks: [Peak | null, Peak | null]): void {
  const write = (el: HTMLElement, key: 'transform' | 'visibility' | 'backgroundColor', value: string) => {
    if (el.style[key] !== value) el.style[key] = value;
  };
  for (let ch = 0; ch < 2; ch++) {
    write(bars.covers[ch], 'transform', `scaleY(${1 - levelFraction(levels[ch])})`);
    const peak = peaks[ch];
    const line = bars.peaks[ch];
    if (peak && peakDrawn(peak.db)) {
      const y = Math.max(0, height - levelFraction(peak.db) * height - kPeakLine / 2);
      write(line, 'transform', `translateY(${y}px)`);
      write(line, 'backgroundColor', peak.db >= kPeakRedDb ? colors.meterRed : colors.meterPeakWhite);
      write(line, 'visibility', 'visible');
    } else {
      write(line, 'visibility', 'hidden');
    }
  }
}

// The still part, over the bars: tick marks on each bar and the scale's numbers beside them.
export function drawMeterScale(ctx: CanvasRenderingContext2D, width: number, height: number): void {
  ctx.clearRect(0, 0, width, height);
  ctx.strokeStyle = colors.meterTick;
  ctx.lineWidth = 1;
  for (let ch = 0; ch < 2; ch++) {
    const x = ch * (kBarWidth + kGap);
    for (const db of kMeterTicksDb) {
      const y = Math.round(height - levelFraction(db) * height) + 0.5;
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(x + kBarWidth / 4, y);
      ctx.stroke();
    }
  }
  ctx.fillStyle = colors.textDim;
  ctx.font = `${sizes.meterScaleText}px ${fonts.mono}`;
  ctx.textBaseline = 'middle';
  const scaleX = kBarsWidth + 3;
  for (const db of [0, ...kMeterTicksDb]) {
    const y = Math.min(height - 4, Math.max(4, height - levelFraction(db) * height));
    ctx.fillText(String(db), scaleX, y);
  }
}

// Sizes a canvas's bitmap for the device pixel ratio and draws in CSS pixels.
function contextAtRatio(el: HTMLCanvasElement, width: number, height: number): CanvasRenderingContext2D | null {
  const ctx = el.getContext('2d');
  if (!ctx) return null;
  const dpr = window.devicePixelRatio || 1;
  el.width = Math.round(width * dpr);
  el.height = Math.round(height * dpr);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  return ctx;
}

export const OutputMeter = memo(function OutputMeter({ height = 96 }: OutputMeterProps) {
  const barsRoot = useRef<HTMLDivElement>(null);
  const scaleCanvas = useRef<HTMLCanvasElement>(null);
  const h = Math.max(sizes.meterMinHeight, height);
  const width = kBarsWidth + 3 + kScaleWidth;

  useEffect(() => {
    const root = barsRoot.current;
    const scale = scaleCanvas.current;
    const scaleCtx = scale && contextAtRatio(scale, width, h);
    if (!root) return;
    if (scaleCtx) drawMeterScale(scaleCtx, width, h);
    const bars: MeterBars = {
      covers: Array.from(root.querySelectorAll<HTMLElement>('[data-meter-cover]')),
      peaks: Array.from(root.querySelectorAll<HTMLElement>('[data-meter-peak]')),
    };
    const peaks: [Peak | null, Peak | null] = [null, null];
    let levels: [number, number] = [kNoSignalDb, kNoSignalDb];
    let timer: ReturnType<typeof setTimeout> | null = null;
    let drawn = '';
    let drawnAt = -Infinity;
    const read = (): [number, number] => {
      const l = useControlStore.getState().levels;
      return [l[ControlTag.OutMeterL] ?? kNoSignalDb, l[ControlTag.OutMeterR] ?? kNoSignalDb];
    };
    // Every level counts for the peaks; the bars change at most once a frame and only when what
    // they show changed. A timer is set only for a frame that is owed or a held peak that
    // is still to fall, so a meter at rest wakes nothing.
    const update = () => {
      if (timer) clearTimeout(timer);
      timer = null;
      const now = performance.now();
      levels = read();
      for (let ch = 0; ch < 2; ch++) peaks[ch] = nextPeak(peaks[ch], levels[ch], now, timings.peakHoldMs);
      const key = `${levels[0]}|${levels[1]}|${peaks[0]?.db}|${peaks[1]?.db}`;
      let due = Infinity;
      if (key !== drawn) {
        if (now - drawnAt >= kMeterFrameMs) {
          drawn = key;
          drawnAt = now;
          showLevels(bars, h, levels, peaks);
        } else {
          due = drawnAt + kMeterFrameMs;
        }
      }
      for (let ch = 0; ch < 2; ch++) {
        const p = peaks[ch];
        if (p && peakDrawn(p.db) && p.db > levels[ch]) due = Math.min(due, p.setAt + timings.peakHoldMs);
      }
      if (Number.isFinite(due)) timer = setTimeout(update, Math.max(0, due - now) + 1);
    };
    update();
    const unsubscribe = useControlStore.subscribe((s, prev) => {
      if (s.levels[ControlTag.OutMeterL] !== prev.levels[ControlTag.OutMeterL] || s.levels[ControlTag.OutMeterR] !== prev.levels[ControlTag.OutMeterR]) update();
    });
    return () => {
      unsubscribe();
      if (timer) clearTimeout(timer);
    };
  }, [h, width]);

  const fill = `linear-gradient(to top, ${colors.accent} 0%, ${colors.accent} 60%, ${colors.meterYellow} 80%, ${colors.meterRed} 100%)`;
  return (
    <div ref={barsRoot} role="img" aria-label="Output level" style={{ position: 'relative', width, height: h }}>
      {[0, 1].map((ch) => (
        <div
          key={ch}
          style={{ position: 'absolute', left: ch * (kBarWidth + kGap), top: 0, width: kBarWidth, height: h, overflow: 'hidden', background: fill }}
        >
          <div data-meter-cover style={{ position: 'absolute', inset: 0, background: colors.meterBack, transformOrigin: 'top', transform: 'scaleY(1)' }} />
          <div data-meter-peak style={{ position: 'absolute', left: 0, top: 0, width: kBarWidth, height: kPeakLine, visibility: 'hidden' }} />
        </div>
      ))}
      <canvas ref={scaleCanvas} style={{ position: 'absolute', left: 0, top: 0, width, height: h, display: 'block' }} />
    </div>
  );
});
