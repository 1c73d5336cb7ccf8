// The pieces of a cascading menu: one layer over the page (Escape or a press outside closes it,
// focus returns to the opener) and its levels, each a list placed at fixed coordinates. The arrow
// keys move within a level; the "back" arrow closes a submenu level.
import { useLayoutEffect, useRef, type ReactNode } from 'react';
import MenuList from '@mui/material/MenuList';
import Modal from '@mui/material/Modal';
import Paper from '@mui/material/Paper';
import { colors, spacing } from '../theme';

export function CascadeLayer({ onClose, children, testId }: { onClose: () => void; children: ReactNode; testId?: string }) {
  return (
    <Modal open onClose={onClose} hideBackdrop disableScrollLock>
      <div data-testid={testId} style={{ position: 'fixed', inset: 0, outline: 'none' }} onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
        {children}
      </div>
    </Modal>
  );
}

export interface CascadeLevelProps {
  level: number;
  left: number;
  top: number;
  width: number;
  maxHeight?: number;
  columns?: number;
  rows?: number;
  /** The level's first item takes the focus when this becomes true. */
  focus: boolean;
  /** Submenus open leftward: the back key is then the right arrow. */
  leftward?: boolean;
  onBack?: () => void;
  testId?: string;
  children: ReactNode;
}

export function CascadeLevel({ level, left, top, width, maxHeight, columns = 1, rows = 1, focus, leftward = false, onBack, testId, children }: CascadeLevelProps) {
  const list = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    if (!focus) return;
    list.current?.querySelector<HTMLElement>('[role^="menuitem"]:not([aria-disabled="true"])')?.focus();
  }, [focus]);
  const grid = columns > 1
    ? { display: 'grid', gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gridTemplateRows: `repeat(${rows}, auto)`, gridAutoFlow: 'column' as const, columnGap: spacing.small }
    : {};
  return (
    <Paper
      data-testid={testId}
      data-level={level}
      data-columns={columns}
      elevation={8}
      style={{ position: 'fixed', left, top, width, maxHeight, overflowY: 'auto', background: colors.menu, color: colors.menuText }}
    >
      <MenuList
        ref={list}
        dense
        style={{ padding: '4px 0', ...grid }}
        onKeyDown={(e) => {
          if (onBack && e.key === (leftward ? 'ArrowRight' : 'ArrowLeft')) {
            e.preventDefault();
            e.stopPropagation();
            onBack();
          }
        }}
      >
        {children}
      </MenuList>
    </Paper>
  );
}
