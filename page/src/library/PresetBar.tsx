// The preset bar at the top of the instrument view: the patch area, the tone tabs (collapsed: both,
// in the preferred order and reordered by dragging, with the link toggle between them; expanded:
// the upper tab here and the lower one in the lower panel's own bar) and the expand button.
import { useState, type CSSProperties } from 'react';
import { DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, horizontalListSortingStrategy, useSortable } from '@dnd-kit/sortable';
import { restrictToHorizontalAxis, restrictToParentElement } from '@dnd-kit/modifiers';
import { CSS } from '@dnd-kit/utilities';
import IconButton from '@mui/material/IconButton';
import { LazyTooltip } from '../controls/LazyTooltip';
import UnfoldLessIcon from '@mui/icons-material/ExpandLess';
import UnfoldMoreIcon from '@mui/icons-material/ExpandMore';
import type { Part } from '../params/paramIds';
import { usePrefsStore } from '../stores/prefsStore';
import { isScreenTallEnough, usePresetViewStore } from '../stores/presetViewStore';
import { useT } from '../texts/i18n';
import { colors, sizes, spacing } from '../theme';
import { requestExpand } from '../view/viewActions';
import { LinkToggle } from './LinkToggle';
import { PatchArea } from './PatchArea';
import { ToneTab } from './ToneTab';

const barStyle: CSSProperties = {
  height: sizes.presetBarHeight, flex: 'none', display: 'flex', alignItems: 'center', gap: spacing.large,
  padding: `0 ${spacing.small}px 0 ${spacing.medium}px`, borderRadius: sizes.panelRadius, background: colors.surface,
  border: `1px solid ${colors.moduleEdge}`, boxSizing: 'border-box',
};

function SortableTab({ part, leftward }: { part: Part; leftward: boolean }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: part });
  return (
    <div ref={setNodeRef} style={{ transform: CSS.Translate.toString(transform), transition, zIndex: isDragging ? 2 : 1, position: 'relative' }}>
      <ToneTab part={part} leftward={leftward} handle={{ ...attributes, ...listeners }} />
    </div>
  );
}

function CollapsedTabs() {
  const order = usePrefsStore((s) => s.toneTabOrder);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over || e.over.id === e.active.id) return;
    usePrefsStore.getState().setToneTabOrder([order[1], order[0]]);
  };
  return (
    <DndContext sensors={sensors} modifiers={[restrictToHorizontalAxis, restrictToParentElement]} onDragEnd={onDragEnd}>
      <SortableContext items={[...order]} strategy={horizontalListSortingStrategy}>
        <div data-testid="tone-tabs" style={{ display: 'flex', alignItems: 'center', gap: spacing.small }}>
          <SortableTab part={order[0]} leftward={false} />
          <LinkToggle />
          <SortableTab part={order[1]} leftward />
        </div>
      </SortableContext>
    </DndContext>
  );
}

function ExpandButton() {
  const tt = useT();
  const expanded = usePresetViewStore((s) => s.expandedTones);
  const tall = isScreenTallEnough();
  const label = tt(!tall ? 'expandTonesUnavailable' : expanded ? 'collapseTones' : 'expandTones');
  // A press closes the tooltip, and it stays closed until the pointer has left the button: the
  // view (and the window) change size under a pointer that does not move, and the tooltip would
  // stay where the button was with nothing to close it.
  const [open, setOpen] = useState(false);
  const [pressed, setPressed] = useState(false);
  return (
    <LazyTooltip title={label} disableInteractive open={open && !pressed} onOpen={() => setOpen(true)} onClose={() => setOpen(false)}>
      <span onPointerLeave={() => setPressed(false)}>
        <IconButton
          size="small"
          aria-label={label}
          disabled={!tall}
          onClick={() => {
            setPressed(true);
            setOpen(false);
            requestExpand(!expanded);
          }}
          data-testid="expand-toggle"
        >
          {expanded ? <UnfoldLessIcon fontSize="small" /> : <UnfoldMoreIcon fontSize="small" />}
        </IconButton>
      </span>
    </LazyTooltip>
  );
}

export function PresetBar() {
  const expanded = usePresetViewStore((s) => s.renderedLower);
  return (
    <div data-testid="preset-bar" style={barStyle}>
      <PatchArea />
      <span style={{ width: 1, alignSelf: 'stretch', margin: `${spacing.small}px 0`, background: colors.moduleEdge }} />
      {expanded ? <ToneTab part="upper" /> : <CollapsedTabs />}
      <span style={{ flex: 1 }} />
      <ExpandButton />
    </div>
  );
}

/** The lower panel's own bar in the expanded view: its tab and the link toggle with its word. */
export function LowerToneBar() {
  return (
    <div data-testid="lower-tone-bar" style={{ ...barStyle, height: sizes.presetBarHeight * 0.7 }}>
      <ToneTab part="lower" style={{ height: sizes.presetBarHeight * 0.7 - 4 }} />
      <LinkToggle withWord />
    </div>
  );
}
