// The MKS-80 link's port menu beside the SYSEX caption: rows for the input, the output and the
// unit's MIDI channel, each with its submenu (hover, click or the right arrow). Opening asks the
// native side for fresh lists; a choice closes both levels and is sent.
import { useState } from 'react';
import IconButton from '@mui/material/IconButton';
import MenuItem from '@mui/material/MenuItem';
import { LazyTooltip } from '../controls/LazyTooltip';
import CheckIcon from '@mui/icons-material/Check';
import ChevronRightIcon from '@mui/icons-material/ChevronRight';
import SettingsInputSvideoIcon from '@mui/icons-material/SettingsInputSvideo';
import { CascadeLayer, CascadeLevel } from '../controls/CascadeMenu';
import { boxOf, placeSubmenu, placeTopLevel, type Box } from '../library/menuLayout';
import { useT } from '../texts/i18n';
import { colors, fonts, sizes, spacing } from '../theme';
import { kUnitCount, usePortStore } from './portStore';

type Row = 'in' | 'out' | 'unit';
const kTopWidth = 170;
const kSubWidth = 300;
const kRowPx = 26;

const rowStyle = { minHeight: kRowPx, fontFamily: fonts.ui, fontSize: sizes.caption - 1, gap: spacing.small } as const;

function Marked({ marked, label, onChoose }: { marked: boolean; label: string; onChoose: () => void }) {
  return (
    <MenuItem selected={marked} aria-checked={marked} role="menuitemradio" style={{ ...rowStyle, whiteSpace: 'normal', wordBreak: 'break-word' }} onClick={onChoose}>
      <CheckIcon style={{ fontSize: 14, flex: 'none', visibility: marked ? 'visible' : 'hidden' }} />
      <span>{label}</span>
    </MenuItem>
  );
}

export function PortMenu() {
  const tt = useT();
  const ports = usePortStore();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [sub, setSub] = useState<{ row: Row; box: Box; el: HTMLElement; focus: boolean } | null>(null);
  const view = { width: window.innerWidth, height: window.innerHeight };
  const close = () => {
    setSub(null);
    setAnchor(null);
  };
  const openSub = (row: Row, el: HTMLElement, focus: boolean) => {
    if (!sub || sub.row !== row || focus) setSub({ row, box: boxOf(el), el, focus });
  };
  const choosePort = (direction: 'in' | 'out', name: string) => {
    close();
    ports.selectPort(direction, name);
  };
  const rows: Array<{ row: Row; label: string }> = [
    { row: 'in', label: tt('midiPortInLabel') },
    { row: 'out', label: tt('midiPortOutLabel') },
    { row: 'unit', label: tt('midiPortUnitLabel') },
  ];

  const subItems = () => {
    if (!sub) return null;
    if (sub.row === 'unit') {
      return Array.from({ length: kUnitCount }, (_, u) => (
        <Marked key={u} marked={ports.unit === u} label={String(u + 1)} onChoose={() => { close(); ports.selectUnit(u); }} />
      ));
    }
    const names = sub.row === 'in' ? ports.inputs : ports.outputs;
    const selected = sub.row === 'in' ? ports.selectedIn : ports.selectedOut;
    const direction = sub.row;
    return [
      <Marked key="(none)" marked={selected === ''} label={tt('midiPortNone')} onChoose={() => choosePort(direction, '')} />,
      ...(names.length === 0
        ? [<MenuItem key="(no devices)" disabled style={rowStyle}>{tt('midiPortNoDevices')}</MenuItem>]
        : names.map((n) => <Marked key={`p:${n}`} marked={selected === n} label={n} onChoose={() => choosePort(direction, n)} />)),
    ];
  };
  const subCount = sub ? (sub.row === 'unit' ? kUnitCount : 1 + Math.max(1, (sub.row === 'in' ? ports.inputs : ports.outputs).length)) : 0;
  const subLayout = { columns: 1, rows: subCount, width: sub?.row === 'unit' ? 90 : kSubWidth, rowPx: kRowPx, maxHeight: 0.88 * view.height, height: Math.min(0.88 * view.height, subCount * kRowPx + 8) };
  const top = anchor ? placeTopLevel(boxOf(anchor), { columns: 1, rows: 3, width: kTopWidth, rowPx: kRowPx, maxHeight: view.height, height: 3 * kRowPx + 8 }, false, view) : null;
  const subAt = sub ? placeSubmenu(sub.box, subLayout, false, view) : null;

  return (
    <>
      <LazyTooltip title={tt('midiPortMenuTooltip')} disableInteractive>
        <IconButton
          size="small"
          data-testid="port-menu"
          aria-label={tt('midiPortMenuTooltip')}
          aria-haspopup="menu"
          style={{ padding: 1, color: ports.selectedIn || ports.selectedOut ? colors.accentLight : colors.textDim }}
          onClick={(e) => {
            ports.refresh();
            setAnchor(e.currentTarget);
          }}
        >
          <SettingsInputSvideoIcon style={{ fontSize: 13 }} />
        </IconButton>
      </LazyTooltip>
      {anchor && top && (
        <CascadeLayer onClose={close} testId="port-menu-layer">
          <CascadeLevel level={0} testId="port-menu-level" left={top.left} top={top.top} width={kTopWidth} focus={!sub?.focus}>
            {rows.map(({ row, label }) => (
              <MenuItem
                key={row}
                data-row={row}
                selected={sub?.row === row}
                aria-haspopup="menu"
                aria-expanded={sub?.row === row}
                style={rowStyle}
                onMouseEnter={(e) => openSub(row, e.currentTarget, false)}
                onClick={(e) => openSub(row, e.currentTarget, true)}
                onKeyDown={(e) => {
                  if (e.key === 'ArrowRight') {
                    e.preventDefault();
                    openSub(row, e.currentTarget, true);
                  }
                }}
              >
                <span style={{ flex: 1 }}>{label}</span>
                <span style={{ fontSize: sizes.caption - 3, color: colors.disabled, maxWidth: 70, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                  {row === 'unit' ? String(ports.unit + 1) : row === 'in' ? ports.selectedIn : ports.selectedOut}
                </span>
                <ChevronRightIcon style={{ fontSize: 16 }} />
              </MenuItem>
            ))}
          </CascadeLevel>
          {sub && subAt && (
            <CascadeLevel
              key={sub.row}
              level={1}
              testId="port-menu-level"
              left={subAt.left}
              top={subAt.top}
              width={subLayout.width}
              maxHeight={subLayout.maxHeight}
              focus={sub.focus}
              onBack={() => {
                sub.el.focus();
                setSub(null);
              }}
            >
              {subItems()}
            </CascadeLevel>
          )}
        </CascadeLayer>
      )}
    </>
  );
}
