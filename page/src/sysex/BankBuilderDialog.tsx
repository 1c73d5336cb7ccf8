// The Bank Builder dialog: 32 rows (11 … 48), each a library patch or Init filling two tone
// slots, then the dummy rows 51 … 88. Create asks for the documents and writes the bank file.
import { useState } from 'react';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import RestartAltIcon from '@mui/icons-material/RestartAlt';
import { useT } from '../texts/i18n';
import { colors, fonts, opacities, sizes, spacing } from '../theme';
import { kBankPatches } from './dumpEncode';
import { useBankBuilder, type BankChoice } from './bankBuilderStore';
import { LibraryMenu } from '../library/LibraryMenu';
import { kBuiltinInitPath } from '../library/libraryTree';
import { programName } from './memorySets';

const kDummyRows = 32;
const grid = { display: 'grid', gridTemplateColumns: '34px minmax(0, 1fr) 30px minmax(0, 1.2fr)', alignItems: 'center', columnGap: spacing.large } as const;
const digits = { fontFamily: fonts.mono, color: colors.accent, fontSize: sizes.caption } as const;
const toneText = { fontFamily: fonts.mono, fontSize: 12, color: colors.textDim, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' } as const;

/**
 * A row's patch menu: the library's own cascading tree, as the patch menu shows it (folders nested,
 * artist folders between dividers, Init last). Init fills the row with the built-in patch.
 */
function PatchChooser({ anchor, onClose, onChoose }: { anchor: HTMLElement | null; onClose: () => void; onChoose: (c: BankChoice | null) => void }) {
  const current = useBankBuilder((s) => s.choices);
  if (!anchor) return null;
  const row = Number(anchor.dataset.row);
  return (
    <LibraryMenu
      anchor={anchor}
      menu={{ kind: 'patch', currentPath: current[row]?.path ?? kBuiltinInitPath }}
      onChoosePatch={(entry) => onChoose(entry.isBuiltin ? null : { name: entry.name, path: entry.path })}
      onClose={onClose}
    />
  );
}

function PatchRow({ row }: { row: number }) {
  const tt = useT();
  const choice = useBankBuilder((s) => s.choices[row]);
  const building = useBankBuilder((s) => s.building);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const name = choice ? choice.name : tt('bankBuilderInit');
  const choose = (c: BankChoice | null) => {
    setAnchor(null);
    useBankBuilder.getState().choose(row, c);
  };
  return (
    <div style={grid} data-bank-row={programName(row)}>
      <span style={digits}>{programName(row)}</span>
      <Button
        size="small"
        variant="outlined"
        disabled={building}
        data-row={row}
        aria-haspopup="menu"
        onClick={(e) => setAnchor(e.currentTarget)}
        style={{ justifyContent: 'flex-start', textTransform: 'none', minWidth: 0, overflow: 'hidden', whiteSpace: 'nowrap', textOverflow: 'ellipsis', color: choice ? colors.text : colors.textDim, padding: '0 8px' }}
      >
        {name}
      </Button>
      <Tooltip title={tt('bankBuilderResetToInit')} disableInteractive>
        <span>
          <IconButton size="small" aria-label={tt('bankBuilderResetToInit')} disabled={!choice || building} onClick={() => choose(null)}>
            <RestartAltIcon fontSize="small" />
          </IconButton>
        </span>
      </Tooltip>
      <div style={{ display: 'flex', flexDirection: 'column', minWidth: 0 }}>
        <span style={toneText}>{`${programName(2 * row)}  ${name} (U)`}</span>
        <span style={toneText}>{`${programName(2 * row + 1)}  ${name} (L)`}</span>
      </div>
      <PatchChooser anchor={anchor} onClose={() => setAnchor(null)} onChoose={choose} />
    </div>
  );
}

function DummyRow({ row }: { row: number }) {
  const tt = useT();
  return (
    <div style={{ ...grid, opacity: opacities.dimmed, minHeight: 24 }} data-bank-row={programName(row)}>
      <span style={digits}>{programName(row)}</span>
      <span style={{ paddingLeft: 8, fontSize: 13 }}>{tt('bankBuilderDummy')}</span>
      <span />
      <span style={toneText}>—</span>
    </div>
  );
}

export function BankBuilderDialog() {
  const tt = useT();
  const open = useBankBuilder((s) => s.open);
  const building = useBankBuilder((s) => s.building);
  const { cancel, create } = useBankBuilder.getState();
  return (
    <Dialog open={open} onClose={cancel} maxWidth="md" fullWidth slotProps={{ paper: { className: 'block-host-shortcuts', 'data-testid': 'bank-builder' } as object }}>
      <DialogTitle>{tt('bankBuilderTitle')}</DialogTitle>
      <DialogContent dividers>
        <div style={{ color: colors.textDim, fontSize: 13, marginBottom: spacing.large }}>{tt('bankBuilderDesc')}</div>
        <div style={{ ...grid, color: colors.textDim, fontSize: 11, letterSpacing: 1, marginBottom: spacing.small }}>
          <span />
          <span>{tt('bankBuilderColPatch')}</span>
          <span />
          <span>{tt('bankBuilderColTone')}</span>
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.tight }}>
          {Array.from({ length: kBankPatches }, (_, row) => (
            <PatchRow key={row} row={row} />
          ))}
          {Array.from({ length: kDummyRows }, (_, k) => (
            <DummyRow key={k} row={kBankPatches + k} />
          ))}
        </div>
      </DialogContent>
      <DialogActions>
        <Button onClick={cancel} style={{ textTransform: 'none' }}>
          {tt('dialogCancel')}
        </Button>
        <Button variant="contained" disabled={building} onClick={create} style={{ textTransform: 'none' }} startIcon={building ? <CircularProgress size={14} /> : undefined}>
          {tt('bankBuilderCreate')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
