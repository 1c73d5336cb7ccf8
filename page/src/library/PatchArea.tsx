// The patch area of the preset bar: the PATCH caption, the box that opens the patch menu (name,
// dirty mark, last folder), previous and next in the folder, and save.
import { useState } from 'react';
import IconButton from '@mui/material/IconButton';
import { LazyTooltip } from '../controls/LazyTooltip';
import ArrowDropDownIcon from '@mui/icons-material/ArrowDropDown';
import NavigateBeforeIcon from '@mui/icons-material/NavigateBefore';
import NavigateNextIcon from '@mui/icons-material/NavigateNext';
import SaveIcon from '@mui/icons-material/Save';
import { HintLabel } from '../controls/HintLabel';
import { useParamStore } from '../stores/paramStore';
import { isPatchDirty, usePresetViewStore } from '../stores/presetViewStore';
import { useT } from '../texts/i18n';
import { colors, fonts, sizes, spacing } from '../theme';
import { useLibraryStore } from './libraryStore';
import { lastFolderLabel, neighbourInFolder } from './libraryTree';
import { LibraryMenu } from './LibraryMenu';
import { loadPatch, refreshLibrary, savePatch, stepPatch } from './presetActions';

export const kPatchNamePx = 15;

export function usePatchDirty(): boolean {
  const view = usePresetViewStore();
  return useParamStore((s) => isPatchDirty(view, s.values));
}

export function PatchArea() {
  const tt = useT();
  const patch = usePresetViewStore((s) => s.patch);
  const patches = useLibraryStore((s) => s.patches);
  const dirty = usePatchDirty();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const canStep = neighbourInFolder(patches, patch.path, 1) !== null;
  const folder = lastFolderLabel(patch.path);
  return (
    <div data-testid="patch-area" style={{ display: 'flex', alignItems: 'center', gap: spacing.small, minWidth: 0 }}>
      <HintLabel text="PATCH" hintKey="patch" style={{ fontSize: sizes.knobLabelLarge, fontWeight: 600, color: colors.textDim }} />
      <button
        type="button"
        data-testid="patch-box"
        aria-haspopup="menu"
        aria-label={`Patch ${patch.name}${dirty ? ' (edited)' : ''}`}
        onClick={(e) => {
          refreshLibrary();
          setAnchor(e.currentTarget);
        }}
        style={{
          all: 'unset', cursor: 'pointer', boxSizing: 'border-box', display: 'flex', alignItems: 'center', gap: spacing.medium,
          width: 250, height: 24, padding: `0 ${spacing.medium}px`, borderRadius: spacing.small,
          background: colors.panel, border: `1px solid ${colors.panelEdge}`,
        }}
      >
        <span data-testid="patch-name" style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontFamily: fonts.mono, fontSize: kPatchNamePx, color: colors.readout }}>
          {patch.name}
          {dirty && <span data-testid="dirty-mark" style={{ color: colors.updateBadge }}>*</span>}
        </span>
        {folder && (
          <span data-testid="patch-folder" style={{ flex: 'none', maxWidth: 90, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontSize: sizes.knobLabelLarge, color: colors.textDim }}>
            {folder}
          </span>
        )}
        <ArrowDropDownIcon style={{ flex: 'none', fontSize: 16, color: colors.textDim, marginRight: -spacing.small }} />
      </button>
      <LazyTooltip title={tt('presetPrevInFolder')} disableInteractive>
        <span>
          <IconButton size="small" aria-label={tt('presetPrevInFolder')} disabled={!canStep} onClick={() => stepPatch(-1)} data-testid="patch-prev" style={{ padding: 2 }}>
            <NavigateBeforeIcon fontSize="small" />
          </IconButton>
        </span>
      </LazyTooltip>
      <LazyTooltip title={tt('presetNextInFolder')} disableInteractive>
        <span>
          <IconButton size="small" aria-label={tt('presetNextInFolder')} disabled={!canStep} onClick={() => stepPatch(1)} data-testid="patch-next" style={{ padding: 2 }}>
            <NavigateNextIcon fontSize="small" />
          </IconButton>
        </span>
      </LazyTooltip>
      <LazyTooltip title={tt('presetSaveAs')} disableInteractive>
        <IconButton size="small" aria-label={tt('presetSaveAs')} onClick={savePatch} data-testid="patch-save" style={{ padding: 2, opacity: dirty ? 1 : 0.7 }}>
          <SaveIcon style={{ fontSize: 17 }} />
        </IconButton>
      </LazyTooltip>
      {anchor && (
        <LibraryMenu
          anchor={anchor}
          menu={{ kind: 'patch', currentPath: patch.path }}
          onChoosePatch={(entry) => loadPatch(entry.path)}
          onClose={() => setAnchor(null)}
        />
      )}
    </div>
  );
}
