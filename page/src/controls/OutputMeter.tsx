// The output meter: two bars with a scale, drawn on a canvas at the device pixel ratio. Levels are
// read from the control store by subscription and drawn at most kMeterFrameMs apart: a level change
// redraws only this canvas and never re-renders a component, and a meter at rest draws nothing.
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

export function drawMeter(
  ctx: CanvasRenderingContext2D,
  width: number,
  height: number,
  levels: [number, number],
  peaks: [Peak | null, Peak | null],
): void {
  ctx.clearRect(0, 0, width, height);
  const grad = ctx.createLinearGradient(0, height, 0, 0);
  grad.addColorStop(0, colors.accent);
  grad.addColorStop(0.6, colors.accent);
  grad.addColorStop(0.8, colors.meterYellow);
  grad.addColorStop(1, colors.meterRed);
  for (let ch = 0; ch < 2; ch++) {
    const x = ch * (kBarWidth + kGap);
    ctx.fillStyle = colors.meterBack;
    ctx.fillRect(x, 0, kBarWidth, height);
    const h = levelFraction(levels[ch]) * height;
    if (h > 0) {
      ctx.fillStyle = grad;
      ctx.fillRect(x, height - h, kBarWidth, h);
    }
    ctx.strokeStyle = colors.meterTick;
    ctx.lineWidth = 1;
    for (const db of kMeterTicksDb) {
      const y = Math.round(height - levelFraction(db) * height) + 0.5;
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(x + kBarWidth / 4, y);
      ctx.stroke();
    }
    const peak = peaks[ch];
    if (peak && peakDrawn(peak.db)) {
      const y = height - levelFraction(peak.db) * height;
      ctx.fillStyle = peak.db >= kPeakRedDb ? colors.meterRed : colors.meterPeakWhite;
      ctx.fillRect(x, Math.max(0, y - 0.75), kBarWidth, 1.5);
    }
  }
  ctx.fillStyle = colors.textDim;
  ctx.font = `${sizes.meterScaleText}px ${fonts.mono}`;
  ctx.textBaseline = 'middle';
  const scaleX = 2 * kBarWidth + kGap + 3;
  for (const db of [0, ...kMeterTicksDb]) {
    const y = Math.min(height - 4, Math.max(4, height - levelFraction(db) * height));
    ctx.fillText(String(db), scaleX, y);
  }
}

export const OutputMeter = memo(function OutputMeter({ height = 96 }: OutputMeterProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const h = Math.max(sizes.meterMinHeight, height);
  const width = 2 * kBarWidth + kGap + 3 + kScaleWidth;

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const dpr = window.devicePixelRatio || 1;
    el.width = Math.round(width * dpr);
    el.height = Math.round(h * dpr);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    const peaks: [Peak | null, Peak | null] = [null, null];
    let levels: [number, number] = [kNoSignalDb, kNoSignalDb];
    let timer: ReturnType<typeof setTimeout> | null = null;
    let drawn = '';
    let drawnAt = -Infinity;
    const read = (): [number, number] => {
      const l = useControlStore.getState().levels;
      return [l[ControlTag.OutMeterL] ?? kNoSignalDb, l[ControlTag.OutMeterR] ?? kNoSignalDb];
    };
    // Every level counts for the peaks; the canvas is drawn at most once a frame and only when
    // what it shows changed. A timer is set only for a frame that is owed or a held peak that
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
          drawMeter(ctx, width, h, levels, peaks);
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

  return (
    <canvas
      ref={canvas}
      role="img"
      aria-label="Output level"
      style={{ width, height: h, display: 'block' }}
    />
  );
});
