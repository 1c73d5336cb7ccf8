// The page's module: stores, bridge, receivers, guards, then the first render.
import '@fontsource/red-hat-mono/400.css';
import '@fontsource/jost/400.css';
import '@fontsource/jost/600.css';
import '@fontsource/jost/700.css';
import { useEffect, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { createDispatcher, installKeyForwarding, installReceivers } from './bridge';
import { hostBridge as bridge } from './bridge/hostBridge';
import { installZoomGuards } from './boot/zoomGuards';
import { markStart } from './boot/startMarks';
import { kVariantGraceMs, startInitRequests, waitForFonts } from './boot/startSequence';
import { useControlStore } from './stores/controlStore';
import { installLinkMirrorHook } from './stores/linkMirrorHook';
import { setOutbox } from './stores/outbox';
import { useParamStore } from './stores/paramStore';
import { initPrefs, usePrefsStore } from './stores/prefsStore';
import { installBankStateSync, restoreBankState, usePresetViewStore } from './stores/presetViewStore';
import { useVariantStore } from './stores/variantStore';
import { installViewportTracking } from './stores/viewportStore';
import { applyLearnActionResult, applyLearnState, applyPortList } from './learn';
import { applyPresetLibrary, handlePresetActionResult } from './library';
import { ErrorBoundary } from './view/ErrorBoundary';
import { RootView } from './view/RootView';

markStart('module');
setOutbox(bridge);
initPrefs(bridge.hasHostBridge);
installViewportTracking(window);

installZoomGuards(window);
installKeyForwarding(window, { hasHostBridge: bridge.hasHostBridge, forward: bridge.forwardHostKeyEvent });

installLinkMirrorHook();
const params = useParamStore.getState();
const dispatch = createDispatcher({
  registerParams: params.registerParams,
  setRealValueFromHost: params.setRealValueFromHost,
  setManyRealValuesFromHost: params.setManyRealValuesFromHost,
  setVariant: useVariantStore.getState().setVariant,
  completeClipboardRead: bridge.completeClipboardRead,
  afterSchemaRegistered: () => {
    const view = usePresetViewStore.getState();
    if (Object.keys(view.loadedPerfParams).length === 0) view.takeLoadedSnapshots();
  },
  json: {
    BankStateRestore: (value) => restoreBankState(value),
    UIPrefs: (text) => usePrefsStore.getState().hydrateFromHost(String(text)),
    PresetLibrary: applyPresetLibrary,
    PresetActionResult: handlePresetActionResult,
    MidiPortList: applyPortList,
    MidiLearnState: (value) => applyLearnState(value) || console.warn('[midiLearn] state ignored'),
    MidiLearnActionResult: (value) => applyLearnActionResult(value) || console.warn('[midiLearn] action result ignored'),
  },
});
installReceivers(window, dispatch, params.setManyFromHost, useControlStore.getState().updateMeter);
installBankStateSync();

const unwatchState = useParamStore.subscribe((s) => {
  if (!s.isInitialized) return;
  markStart('state');
  unwatchState();
});

if (bridge.hasHostBridge) startInitRequests(bridge.requestInit, () => useParamStore.getState().isInitialized);

// Marks the first render once React has committed it.
function FirstRenderMark({ children }: { children: ReactNode }) {
  useEffect(() => markStart('render'), []);
  return children;
}

async function firstRender(): Promise<void> {
  await waitForFonts(document);
  markStart('fonts');
  const root = document.getElementById('root');
  if (!root) throw new Error('root element not found');
  createRoot(root).render(
    <FirstRenderMark>
      <ErrorBoundary>
        <RootView hasHostBridge={bridge.hasHostBridge} sayFirstFrame={bridge.hasHostBridge ? bridge.sayFirstFrame : undefined} />
      </ErrorBoundary>
    </FirstRenderMark>,
  );
  setTimeout(() => {
    if (!useVariantStore.getState().resolved) useVariantStore.getState().markResolved();
  }, kVariantGraceMs);
  requestAnimationFrame(() => document.getElementById('splash')?.classList.add('hidden'));
}

void firstRender();
