// How much of the instrument view a change redraws: a host value touches only its own controls,
// meter levels redraw no component, and the signal-flow overlay recomputes only on its triggers.
// The first render builds no tooltip and no hint popover: they are built at their first use.
import '../controls/pointer';
import { act, fireEvent, render } from '@testing-library/react';
import { createElement, Profiler, type ComponentType } from 'react';
import { beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { ControlTag } from '../../../src/bridge/tags';
import { P } from '../../../src/params/paramIds';
import { useControlStore } from '../../../src/stores/controlStore';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { InstrumentView } from '../../../src/view/InstrumentView';
import { flowComputeCount } from '../../../src/view/FlowOverlay';
import { schema, setUpPage } from '../stores/harness';

beforeAll(() => {
  // jsdom has no layout: the overlay's size watch never fires here.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  // Nor a canvas: the meter finds no context and draws nothing.
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
});

// The view's tooltips and popovers, counted as they render (the mocks are hoisted above the imports).
const { surfaceRenders, counted } = vi.hoisted(() => {
  const surfaceRenders = { Tooltip: 0, Popover: 0 };
  const counted = (name: keyof typeof surfaceRenders) => async (importOriginal: () => Promise<{ default: ComponentType<object> }>) => {
    const real = (await importOriginal()).default;
    return {
      default: (props: object) => {
        surfaceRenders[name] += 1;
        return createElement(real, props);
      },
    };
  };
  return { surfaceRenders, counted };
});
vi.mock('@mui/material/Tooltip', () => counted('Tooltip')(() => vi.importActual('@mui/material/Tooltip')));
vi.mock('@mui/material/Popover', () => counted('Popover')(() => vi.importActual('@mui/material/Popover')));

let commits = 0;
// The whole view's first render in jsdom takes seconds, and several times that on a loaded machine.
const kFirstRenderMs = 60000;
beforeEach(() => {
  setUpPage();
  for (const m of schema) useParamStore.getState().setFromHost(m.id, 0);
  usePrefsStore.setState({ lang: 'en', flowOverlayEnabled: true });
  commits = 0;
  surfaceRenders.Tooltip = surfaceRenders.Popover = 0;
  render(
    <Profiler id="view" onRender={() => (commits += 1)}>
      <InstrumentView />
    </Profiler>,
  );
}, kFirstRenderMs);

/** The elements a change adds, removes or alters, while `change` runs. */
function mutatedBy(change: () => void): Element[] {
  const observer = new MutationObserver(() => {});
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  act(change);
  return observer.takeRecords().map((r) => (r.target instanceof Element ? r.target : r.target.parentElement!));
}

it('the first render builds no tooltip and no hint popover', () => {
  expect(document.querySelectorAll('[data-hint-label]').length).toBeGreaterThan(20);
  expect(document.querySelectorAll('[role="radio"] svg').length).toBeGreaterThan(5);
  expect(surfaceRenders).toEqual({ Tooltip: 0, Popover: 0 });
});

it('a host value redraws the controls of that parameter and nothing else', () => {
  const before = commits;
  const touched = mutatedBy(() => useParamStore.getState().setFromHost(P.VCFResonance, 0.6));
  expect(commits - before).toBe(1);
  expect(touched.length).toBeGreaterThan(0);
  const outside = touched.filter((el) => !el.closest('[data-module-id="param:upper:vcf.resonance"]'));
  expect(outside.map((el) => el.outerHTML.slice(0, 80))).toEqual([]);
});

it('fifty meter levels redraw no component', () => {
  const before = commits;
  act(() => {
    for (let k = 0; k < 50; k++) useControlStore.getState().updateMeter(k % 2 ? ControlTag.OutMeterR : ControlTag.OutMeterL, -40 + k);
  });
  expect(commits).toBe(before);
});

it('the flow overlay recomputes on hover and on its gating values only', () => {
  const vco1 = document.querySelector('[data-flow-id="upper:vco-1"] header')!;
  fireEvent.pointerOver(vco1);
  const afterHover = flowComputeCount();
  act(() => useParamStore.getState().setFromHost(P.VCFCutoff, 0.3));
  act(() => useControlStore.getState().updateMeter(ControlTag.OutMeterL, -6));
  fireEvent.pointerOver(vco1);
  expect(flowComputeCount()).toBe(afterHover);
  // The hard-sync switch decides whether a line is drawn.
  act(() => useParamStore.getState().setFromHost(P.VCOSync, 0.5));
  expect(flowComputeCount()).toBe(afterHover + 1);
  fireEvent.pointerOver(document.querySelector('[data-flow-id="upper:vcf"] header')!);
  expect(flowComputeCount()).toBe(afterHover + 2);
});
