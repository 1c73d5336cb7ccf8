// The cascading menu of the library tree, one component for the patch menu and the tone menus.
// A folder row opens its submenu on hover, click, Enter or the right arrow (one open submenu per
// level); the left arrow closes a level; Escape or a press outside closes all. In a tone menu each
// entry has its "U" and "L" buttons and the top level ends with the copy from the other part.
import { useMemo, useState, type KeyboardEvent } from 'react';
import Divider from '@mui/material/Divider';
import MenuItem from '@mui/material/MenuItem';
import ChevronRightIcon from '@mui/icons-material/ChevronRight';
import FolderIcon from '@mui/icons-material/Folder';
import { CascadeLayer, CascadeLevel } from '../controls/CascadeMenu';
import type { Part } from '../params/paramIds';
import { colors, fonts, sizes, spacing } from '../theme';
import { useLibraryStore } from './libraryStore';
import type { FolderNode, PresetEntry, Source, TreeNode } from './libraryTree';
import { boxOf, fitSubmenu, kMenuRowPx, levelLayout, narrowestWidth, placeTopLevel, type Box, type LevelLayout, type Viewport } from './menuLayout';

export type MenuKind = { kind: 'patch'; currentPath: string | null } | { kind: 'tone'; part: Part };

export interface LibraryMenuProps {
  anchor: HTMLElement;
  menu: MenuKind;
  /** Submenus open to the left (the tab at the bar's right edge). */
  leftward?: boolean;
  onChoosePatch?: (entry: PresetEntry) => void;
  onChooseTone?: (entry: PresetEntry, source: Source) => void;
  onCopyFromOther?: () => void;
  onClose: () => void;
}

interface OpenLevel {
  folder: FolderNode;
  row: Box;
  rowEl: HTMLElement;
}


const rowStyleOf = (rowPx: number) => ({ minHeight: rowPx, height: rowPx, fontFamily: fonts.ui, fontSize: sizes.caption - 1, gap: spacing.small, paddingTop: 0, paddingBottom: 0 }) as const;
const toneButton = {
  all: 'unset', cursor: 'pointer', width: 18, height: 18, lineHeight: '18px', textAlign: 'center', borderRadius: 3,
  fontFamily: fonts.mono, fontSize: sizes.caption - 3, fontWeight: 700, color: colors.menuText, border: `1px solid ${colors.panelEdge}`,
} as const;

export function LibraryMenu({ anchor, menu, leftward = false, onChoosePatch, onChooseTone, onCopyFromOther, onClose }: LibraryMenuProps) {
  const tree = useLibraryStore((s) => s.tree);
  const [open, setOpen] = useState<OpenLevel[]>([]);
  // The level whose first item takes the focus (a level opened from the keyboard).
  const [focusLevel, setFocusLevel] = useState(0);
  const view: Viewport = { width: window.innerWidth, height: window.innerHeight };
  const anchorBox = useMemo(() => boxOf(anchor), [anchor]);

  const openAt = (level: number, folder: FolderNode, rowEl: HTMLElement, focus: boolean) => {
    const current = open[level];
    if (!current || current.folder.id !== folder.id) setOpen([...open.slice(0, level), { folder, row: boxOf(rowEl), rowEl }]);
    if (focus) setFocusLevel(level + 1);
  };
  const closeFrom = (level: number) => {
    if (open.length > level) setOpen(open.slice(0, level));
  };

  const copyLabel = menu.kind === 'tone' ? `Copy from ${menu.part === 'upper' ? 'LOWER' : 'UPPER'}` : '';
  const levels: Array<{ nodes: TreeNode[]; fit: () => { layout: LevelLayout; left: number; top: number } }> = [
    {
      nodes: tree,
      fit: () => {
        const layout = levelLayout(tree, menu.kind === 'tone' ? 1 : 0, view);
        const widest = Math.max(0, ...tree.map((n) => (n.kind === 'folder' ? narrowestWidth(n.children, view) : 0)));
        return { layout, ...placeTopLevel(anchorBox, layout, leftward, view, widest) };
      },
    },
    ...open.map((o) => ({ nodes: o.folder.children, fit: () => fitSubmenu(o.folder.children, o.row, leftward, view) })),
  ];

  /** Whether a folder's submenu opens to the left of its level (its arrow and its key point that way). */
  const opensLeft = (node: FolderNode, levelBox: Box) => fitSubmenu(node.children, levelBox, leftward, view).left < levelBox.left;

  const renderNode = (node: TreeNode, level: number, rowPx: number, levelBox: Box) => {
    const rowStyle = rowStyleOf(rowPx);
    if (node.kind === 'divider') return <Divider key={node.id} component="li" style={{ gridColumn: '1 / -1', margin: '4px 0' }} />;
    if (node.kind === 'folder') {
      const isOpen = open[level]?.folder.id === node.id;
      const left = opensLeft(node, levelBox);
      return (
        <MenuItem
          key={`f:${node.id}`}
          disableRipple
          data-folder={node.id}
          selected={isOpen}
          aria-haspopup="menu"
          aria-expanded={isOpen}
          style={rowStyle}
          onMouseEnter={(e) => openAt(level, node, e.currentTarget, false)}
          onClick={(e) => openAt(level, node, e.currentTarget, true)}
          onKeyDown={(e: KeyboardEvent<HTMLLIElement>) => {
            if (e.key === (left ? 'ArrowLeft' : 'ArrowRight')) {
              e.preventDefault();
              openAt(level, node, e.currentTarget, true);
            }
          }}
        >
          <FolderIcon style={{ fontSize: 14, opacity: 0.6 }} />
          <span style={{ flex: 1, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{node.label}</span>
          <ChevronRightIcon style={{ fontSize: 16, transform: left ? 'scaleX(-1)' : undefined }} />
        </MenuItem>
      );
    }
    const { entry } = node;
    const current = menu.kind === 'patch' && entry.path === menu.currentPath;
    const choose = (source: Source) => {
      onClose();
      if (menu.kind === 'patch') onChoosePatch?.(entry);
      else onChooseTone?.(entry, source);
    };
    return (
      <MenuItem
        key={`e:${entry.path}`}
        disableRipple
        data-entry={entry.path}
        selected={current}
        style={rowStyle}
        onMouseEnter={() => closeFrom(level)}
        onClick={() => choose('upper')}
      >
        <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontStyle: entry.isBuiltin ? 'italic' : undefined }}>
          {entry.name}
        </span>
        {menu.kind === 'tone' && (
          <span style={{ display: 'flex', gap: spacing.tight, flex: 'none' }}>
            <button type="button" aria-label={`${entry.name} upper tone`} style={toneButton} onClick={(e) => { e.stopPropagation(); choose('upper'); }}>U</button>
            {entry.isWhole !== true && (
              <button type="button" aria-label={`${entry.name} lower tone`} style={toneButton} onClick={(e) => { e.stopPropagation(); choose('lower'); }}>L</button>
            )}
          </span>
        )}
      </MenuItem>
    );
  };

  return (
    <CascadeLayer onClose={onClose} testId="library-menu-layer">
        {levels.map(({ nodes, fit }, level) => {
          const { layout, ...at } = fit();
          const levelBox: Box = { left: at.left, top: at.top, right: at.left + layout.width, bottom: at.top + layout.height };
          return (
            <CascadeLevel
              key={level === 0 ? 'top' : open[level - 1].folder.id}
              testId="library-menu"
              level={level}
              width={layout.width}
              maxHeight={layout.maxHeight}
              columns={layout.columns}
              rows={layout.rows}
              left={at.left}
              top={at.top}
              focus={focusLevel === level}
              onBack={level > 0 ? () => {
                open[level - 1].rowEl.focus();
                closeFrom(level - 1);
                setFocusLevel(level - 1);
              } : undefined}
              leftward={level > 0 && at.left < open[level - 1].row.left}
            >
              {nodes.length === 0 && (
                <MenuItem disabled style={rowStyleOf(kMenuRowPx)}>No patches found</MenuItem>
              )}
              {nodes.map((n) => renderNode(n, level, layout.rowPx, levelBox))}
              {level === 0 && menu.kind === 'tone' && [
                <Divider key="copy-divider" component="li" style={{ gridColumn: '1 / -1', margin: '4px 0' }} />,
                <MenuItem key="copy" style={rowStyleOf(kMenuRowPx)} onMouseEnter={() => closeFrom(0)} onClick={() => { onClose(); onCopyFromOther?.(); }}>
                  {copyLabel}
                </MenuItem>,
              ]}
            </CascadeLevel>
          );
        })}
    </CascadeLayer>
  );
}
