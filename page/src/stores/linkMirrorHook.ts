// Wires the link and mirror rules into the parameter store: every page edit may be copied to the
// other part, with the raw edit so the copies never re-enter the hook.
import { mirrorWrites, toneCopyWrites, type LinkContext } from '../params/linkMirror';
import type { Part } from '../params/paramIds';
import { setParamEditHook, useParamStore } from './paramStore';
import { usePresetViewStore } from './presetViewStore';

function linkContext(): LinkContext {
  const values = useParamStore.getState().values;
  const view = usePresetViewStore.getState();
  return {
    value: (i) => values[i],
    linkEnabled: view.linkEnabled,
    upperTonePath: view.upperTone.path,
    lowerTonePath: view.lowerTone.path,
    loadedUpperToneParams: view.loadedUpperToneParams,
    loadedLowerToneParams: view.loadedLowerToneParams,
  };
}

export function installLinkMirrorHook(): () => void {
  setParamEditHook((index, value, source) => {
    const store = useParamStore.getState();
    for (const [i, v] of mirrorWrites(index, value, linkContext())) store.setFromUIRaw(i, v, source);
  });
  return () => setParamEditHook(null);
}

/** The tone menu's copy: one part's tone, patch block and LFO-2 sync onto the other part. */
export function copyTone(from: Part, to: Part): void {
  const store = useParamStore.getState();
  store.setManyFromUIRaw(toneCopyWrites(from, to, (i) => store.values[i]));
}
