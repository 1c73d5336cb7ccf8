// The one handler of PresetActionResult: the SysEx workflows take their results first; the rest
// are the library's (cancelled, error with its dialog, or the values and references of a save or
// load). A result that is not an object throws and changes nothing.
import { kNumParams } from '../bridge/tags';
import { useDialogStore } from '../stores/dialogStore';
import { useParamStore } from '../stores/paramStore';
import { usePresetViewStore } from '../stores/presetViewStore';
import type { FileRef } from '../stores/bankState';
import { t } from '../texts/i18n';
import { handleWorkflowResult } from '../sysex/workflowResults';

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function asFileRef(v: unknown): FileRef | null {
  if (!isObject(v) || typeof v.name !== 'string' || typeof v.path !== 'string') return null;
  return { name: v.name, path: v.path };
}

/** The result's parameter values: index text → normalised value, finite and in range only. */
export function readResultValues(v: unknown): Map<number, number> {
  const out = new Map<number, number>();
  if (!isObject(v)) return out;
  for (const [key, value] of Object.entries(v)) {
    const index = Number(key);
    if (key.trim() === '' || !Number.isInteger(index) || index < 0 || index >= kNumParams) continue;
    if (typeof value === 'number' && Number.isFinite(value)) out.set(index, value);
  }
  return out;
}

function showError(message: unknown): void {
  const text = typeof message === 'string' && message !== '' ? message : t('presetErrorFallback');
  void useDialogStore.getState().showDialog({ title: t('presetErrorTitle'), content: text, primary: { text: t('dialogOk') } });
}

const kManualReasons = { notFound: 'manualNotFound', noOpener: 'manualNoOpener', noDesktop: 'manualNoDesktop' } as const;

/**
 * The native side could not open the manual: says so, in the page's language. The native text is
 * English; its reason and path give the sentence in the page's own words, and an unknown reason
 * falls back to the native text.
 */
function handleManualResult(value: Record<string, unknown>): void {
  if (value.status !== 'error') return;
  const reason = typeof value.reason === 'string' && Object.hasOwn(kManualReasons, value.reason) ? kManualReasons[value.reason as keyof typeof kManualReasons] : undefined;
  const path = typeof value.path === 'string' ? value.path : '';
  const native = typeof value.message === 'string' && value.message !== '' ? value.message : t('manualErrorFallback');
  const text = reason && path !== '' ? t(reason, { path }) : native;
  void useDialogStore.getState().showDialog({ title: t('manualErrorTitle'), content: text, primary: { text: t('dialogOk') } });
}

export function handlePresetActionResult(value: unknown): void {
  if (!isObject(value)) throw new TypeError('PresetActionResult is not an object');
  if (handleWorkflowResult(value)) return;
  if (value.operation === 'openManualPdf') {
    handleManualResult(value);
    return;
  }
  const view = usePresetViewStore.getState();
  if (value.status === 'cancelled') {
    view.setLoadingPreset(false);
    return;
  }
  if (value.status === 'error') {
    view.setLoadingPreset(false);
    showError(value.message);
    return;
  }
  const values = readResultValues(value.values);
  if (values.size > 0) useParamStore.getState().setManyFromHost(values);
  const fileRef = asFileRef(value.fileRef);
  if (value.operation === 'savePatch' && fileRef) view.markPatchSaved(fileRef);
  else if (value.operation === 'loadPatch' && fileRef) {
    const upper = asFileRef(value.upperTone);
    const lower = asFileRef(value.lowerTone);
    if (upper && lower) view.markPatchLoaded(fileRef, upper, lower);
  } else if (value.operation === 'loadTone' && fileRef && (value.slot === 'upper' || value.slot === 'lower')) {
    view.markToneLoaded(value.slot, fileRef);
  }
  usePresetViewStore.getState().setLoadingPreset(false);
}
