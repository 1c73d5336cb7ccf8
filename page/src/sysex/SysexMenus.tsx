// The SYSEX section's three menus (Import, Export, Dump) and the Bank Builder they open. Menus
// open from the keyboard too (Enter or Space on a button, arrows inside, Escape closes).
import { useState, type MouseEvent } from 'react';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { useT } from '../texts/i18n';
import type { UiTextKey } from '../texts/uiTexts';
import { colors, fonts, sizes, spacing } from '../theme';
import { BankBuilderDialog } from './BankBuilderDialog';
import { dumpCurrentPatch, exportCurrentPatch, importFromFile, importFromMks, openBankBuilder, sendMidFile } from './workflows';

interface MenuSpec {
  label: string;
  entries: ReadonlyArray<readonly [UiTextKey, () => void]>;
}

const menus: readonly MenuSpec[] = [
  { label: 'Import', entries: [['sysexImportFromFile', importFromFile], ['sysexImportFromHardware', importFromMks]] },
  { label: 'Export', entries: [['sysexExportCurrentPatch', exportCurrentPatch], ['sysexExportBankBuilder', openBankBuilder]] },
  { label: 'Dump', entries: [['sysexDumpFromCurrentPatch', dumpCurrentPatch], ['sysexDumpFromMidFile', () => void sendMidFile()]] },
];

const buttonStyle = {
  fontFamily: fonts.ui,
  fontSize: sizes.knobLabelSmall,
  color: colors.text,
  background: colors.ledOff,
  border: `1px solid ${colors.moduleEdge}`,
  borderRadius: spacing.tight,
  padding: `${spacing.hair}px ${spacing.small}px`,
  cursor: 'pointer',
} as const;

function SysexMenu({ menu }: { menu: MenuSpec }) {
  const tt = useT();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const id = `sysex-menu-${menu.label.toLowerCase()}`;
  return (
    <>
      <button
        type="button"
        style={buttonStyle}
        aria-haspopup="menu"
        aria-expanded={anchor !== null}
        aria-controls={anchor ? id : undefined}
        data-testid={`sysex-${menu.label.toLowerCase()}`}
        onClick={(e: MouseEvent<HTMLButtonElement>) => setAnchor(e.currentTarget)}
      >
        {menu.label}
      </button>
      <Menu id={id} anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        {menu.entries.map(([key, run]) => (
          <MenuItem
            key={key}
            dense
            onClick={() => {
              setAnchor(null);
              run();
            }}
          >
            {tt(key)}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}

export function SysexMenus() {
  return (
    <>
      {menus.map((m) => (
        <SysexMenu key={m.label} menu={m} />
      ))}
      <BankBuilderDialog />
    </>
  );
}
