// The effect chain editor: five slot cards in processing order (bypass, name as drag handle, type
// menu), the selected slot's knobs, copy and paste of the chain, the patch volume and the chain
// lock. Every change goes through the chain actions as gestures on the slot parameters.
import { Fragment, memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { DndContext, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, horizontalListSortingStrategy, useSortable } from '@dnd-kit/sortable';
import { restrictToHorizontalAxis, restrictToParentElement } from '@dnd-kit/modifiers';
import { CSS } from '@dnd-kit/utilities';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { LazyTooltip } from '../controls/LazyTooltip';
import ArrowDropDownIcon from '@mui/icons-material/ArrowDropDown';
import LockIcon from '@mui/icons-material/Lock';
import LockOpenIcon from '@mui/icons-material/LockOpen';
import { P, kNumSlots, slotBypassIndex, slotTypeIndex, slotValueIndex } from '../params/paramIds';
import { RingKnob } from '../controls/RingKnob';
import { useModuleRegistration } from '../controls/paramHooks';
import { LearnCaption, LearnEntry } from '../learn/LearnControls';
import { useLearnStore } from '../learn/learnStore';
import { useParamStore } from '../stores/paramStore';
import { useViewportStore } from '../stores/viewportStore';
import { useT } from '../texts/i18n';
import { colors, fonts, opacities, sizes, spacing } from '../theme';
import { selectionAfterMove } from './chainClipboard';
import { chooseEffectType, copyChain, moveSlot, pasteChain, slotTypeId, toggleBypass, toggleChainLock } from './chainActions';
import { EffectTypeTable, effectTypeFor, knobEntry, knobReadout, visibleKnobs, type EffectKnob } from './effectTypes';

const kMenuEntryPx = 22;
const kMenuPaddingPx = 8;
const kMenuColumnPx = 132;
const kMenuMarginPx = 4;

/**
 * The type menu below its card, inside the window: in as many columns as its entries need to fit
 * the window's height (the effect view is 200 px high), so that none is scrolled out of sight.
 */
export function typeMenuPlacement(count: number, anchor: { left: number; bottom: number }, view: { width: number; height: number }) {
  const rowsThatFit = Math.max(1, Math.floor((view.height - 2 * kMenuMarginPx - kMenuPaddingPx) / kMenuEntryPx));
  const columns = Math.ceil(count / rowsThatFit);
  const rows = Math.ceil(count / columns);
  const width = columns * kMenuColumnPx;
  const height = rows * kMenuEntryPx + kMenuPaddingPx;
  const clamp = (v: number, size: number, extent: number) => Math.max(kMenuMarginPx, Math.min(v, extent - kMenuMarginPx - size));
  return { columns, rows, width, top: clamp(anchor.bottom, height, view.height), left: clamp(anchor.left, width, view.width) };
}
const kFeedbackMs = 1100;
const kVisuallyHidden: CSSProperties = { position: 'absolute', width: 1, height: 1, overflow: 'hidden', clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap' };

function useSlotType(slot: number): number {
  return useParamStore((s) => slotTypeId(s.values[slotTypeIndex(slot)]));
}
function useBypassed(slot: number): boolean {
  return useParamStore((s) => Math.round(s.values[slotBypassIndex(slot)] ?? 0) >= 1);
}

interface CardProps {
  slot: number;
  selected: boolean;
  transitions: boolean;
  onSelect: (slot: number) => void;
  onMove: (from: number, to: number) => void;
  /** The instrument's chain in a narrow window: about 60 px a card. */
  narrow: boolean;
}

// The name keeps these keys while it has the focus; every other key still reaches the host.
const kMoveKeys = 'Alt+ArrowLeft Alt+ArrowRight';
const kMoveInstructions = 'Alt+Left or Alt+Right arrow moves the slot one place in the chain; drag it with the pointer to move it further.';

// Where the long one-word names may break in a narrow card (with a hyphen shown at the break).
const kNameBreaks: Readonly<Record<string, string>> = { Arpeggiator: 'Arpeg\u00adgiator', Compressor: 'Compres\u00adsor', Distortion: 'Distor\u00adtion' };

const SlotCard = memo(function SlotCard({ slot, selected, transitions, narrow, onSelect, onMove }: CardProps) {
  const typeId = useSlotType(slot);
  const bypassed = useBypassed(slot);
  const type = effectTypeFor(typeId);
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  const bypassButton = useRef<HTMLButtonElement>(null);
  const nameRef = useRef<HTMLSpanElement>(null);
  const bypassId = useModuleRegistration(bypassButton, slotBypassIndex(slot), 'button');
  // The shown name stands for the slot's type: its box is the type's learn target.
  const typeModuleId = useModuleRegistration(nameRef, slotTypeIndex(slot), 'menu');
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: `slot-${slot}` });
  const opacity = isDragging ? opacities.draggedCard : bypassed ? (selected ? opacities.bypassedCardSelected : opacities.bypassedCard) : 1;
  const style: CSSProperties = {
    flex: 1,
    minWidth: 0,
    display: 'flex',
    alignItems: 'center',
    gap: narrow ? 2 : spacing.tight,
    height: sizes.selectorButtonHeight + 6,
    padding: `0 ${spacing.tight}px`,
    borderRadius: spacing.small,
    background: selected ? colors.cardSelected : colors.card,
    color: selected ? colors.cardSelectedText : colors.cardText,
    border: `1px solid ${selected ? colors.accent : colors.moduleEdge}`,
    opacity,
    zIndex: isDragging ? 2 : 1,
    position: 'relative',
    transform: CSS.Translate.toString(transform),
    transition: transitions ? transition : undefined,
  };
  const menu = menuAnchor
    ? typeMenuPlacement(EffectTypeTable.length, menuAnchor.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight })
    : null;
  const bypass = (
    <button
      ref={bypassButton}
      type="button"
      data-module-id={bypassId}
      aria-label={`Slot ${slot + 1} ${bypassed ? 'bypassed' : 'active'}`}
      aria-pressed={!bypassed}
      onClick={() => {
        toggleBypass(slot);
        onSelect(slot);
      }}
      style={{
        all: 'unset', cursor: 'pointer', width: 9, height: 9, flex: 'none', borderRadius: '50%',
        border: `1.5px solid ${selected ? colors.accent : colors.accentDark}`,
        background: bypassed ? 'transparent' : selected ? colors.accent : colors.accentDark,
      }}
    />
  );
  const typeArrow = (
    <button
      type="button"
      aria-label={`Slot ${slot + 1} type`}
      aria-haspopup="menu"
      data-testid={`slot-type-${slot}`}
      onClick={(e) => setMenuAnchor(e.currentTarget.closest<HTMLElement>('[data-slot]'))}
      style={{ all: 'unset', cursor: 'pointer', display: 'flex', flex: 'none', height: narrow ? 10 : undefined, alignItems: 'center' }}
    >
      <ArrowDropDownIcon style={narrow ? { fontSize: 12, margin: '-1px -2px' } : { fontSize: 14 }} />
    </button>
  );
  return (
    <div ref={setNodeRef} style={style} data-slot={slot} data-selected={selected} data-bypassed={bypassed}>
      {/* Switch, name, menu arrow in one line; a narrow card gives the name two lines instead. */}
      {bypass}
      <span
        {...attributes}
        {...listeners}
        ref={nameRef}
        data-module-id={typeModuleId}
        role="button"
        aria-label={`Slot ${slot + 1}: ${type.name}`}
        data-testid={`slot-name-${slot}`}
        data-keeps-keys={kMoveKeys}
        aria-keyshortcuts={kMoveKeys}
        onClick={() => onSelect(slot)}
        onKeyDown={(e) => {
          if (!e.altKey || e.ctrlKey || e.shiftKey || e.metaKey) return;
          const to = e.key === 'ArrowLeft' ? slot - 1 : e.key === 'ArrowRight' ? slot + 1 : -1;
          if (to < 0 || to >= kNumSlots) return;
          e.preventDefault();
          onMove(slot, to);
        }}
        style={{
          flex: 1, minWidth: 0, overflow: 'hidden', cursor: 'grab',
          ...(narrow ? { whiteSpace: 'normal', lineHeight: 1.05, maxHeight: '2.1em' } : { textOverflow: 'ellipsis', whiteSpace: 'nowrap' }),
          fontFamily: fonts.ui, fontWeight: 600, fontSize: sizes.selectorText, textAlign: 'center', touchAction: 'none',
        }}
      >
        {narrow ? (kNameBreaks[type.name] ?? type.name) : type.name}
      </span>
      {typeArrow}
      <Menu
        open={menuAnchor !== null}
        onClose={() => setMenuAnchor(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.top, left: menu.left } : undefined}
        slotProps={{
          paper: { style: { maxHeight: 'none', width: menu?.width } },
          list: {
            dense: true,
            style: {
              padding: `${kMenuPaddingPx / 2}px 0`,
              display: 'grid',
              gridTemplateColumns: `repeat(${menu?.columns ?? 1}, minmax(0, 1fr))`,
              gridTemplateRows: `repeat(${menu?.rows ?? 1}, ${kMenuEntryPx}px)`,
              gridAutoFlow: 'column',
            },
          },
        }}
      >
        {EffectTypeTable.map((t) => (
          <MenuItem
            key={t.id}
            selected={t.id === type.id}
            onClick={() => {
              setMenuAnchor(null);
              chooseEffectType(slot, t.id);
              onSelect(slot);
            }}
            style={{ minHeight: kMenuEntryPx, height: kMenuEntryPx, fontSize: sizes.caption - 1, fontFamily: fonts.ui }}
          >
            {t.name}
          </MenuItem>
        ))}
      </Menu>
    </div>
  );
});

function SlotKnob({ slot, knob }: { slot: number; knob: EffectKnob }) {
  const readout = useCallback((v: number) => knobReadout(knob, v), [knob]);
  const entry = useMemo(() => knobEntry(knob), [knob]);
  return (
    <RingKnob
      param={slotValueIndex(slot, knob.paramOffset)}
      label={knob.label}
      hintKey={knob.hintKey}
      readout={readout}
      bipolar={knob.bipolarCenter !== undefined}
      steps={knob.enumOptions?.length}
      entry={entry}
      resetValue={knob.defaultValue}
      diameter={sizes.slotKnob * 0.8}
    />
  );
}

function SlotEditor({ slot }: { slot: number }) {
  const typeId = useSlotType(slot);
  const bypassed = useBypassed(slot);
  const type = effectTypeFor(typeId);
  // A text key of the shown offsets, so that only a change of the gating values redraws the grid.
  const shown = useParamStore((s) =>
    visibleKnobs(type, Array.from({ length: 8 }, (_, p) => s.values[slotValueIndex(slot, p)] ?? 0))
      .map((k) => k.paramOffset)
      .join(','),
  );
  const knobs = type.knobs.filter((k) => shown.split(',').includes(String(k.paramOffset)));
  return (
    <div data-testid="slot-editor" style={{ opacity: bypassed ? opacities.bypassedEditor : 1, flex: 1, minHeight: 0 }}>
      {knobs.length === 0 ? (
        <div style={{ fontStyle: 'italic', fontSize: sizes.caption - 1, color: colors.textDim, padding: spacing.medium }}>
          {`— slot ${slot + 1}: ${type.name} —`}
        </div>
      ) : (
        // Knobs whose caption takes two lines stay in line with the others: the columns meet at their feet.
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(8, minmax(0, 1fr))', gap: spacing.tight, alignItems: 'end' }}>
          {knobs.map((k) => (
            <SlotKnob key={`${type.id}-${k.paramOffset}`} slot={slot} knob={k} />
          ))}
        </div>
      )}
    </div>
  );
}

type Feedback = 'idle' | 'done' | 'refused';

function ClipboardButtons() {
  const tt = useT();
  const [copy, setCopy] = useState<Feedback>('idle');
  const [paste, setPaste] = useState<Feedback>('idle');
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const flash = (set: (f: Feedback) => void, f: Feedback) => {
    set(f);
    timers.current.push(setTimeout(() => set('idle'), kFeedbackMs));
  };
  const style = (f: Feedback): CSSProperties => ({
    all: 'unset', cursor: 'pointer', fontFamily: fonts.ui, fontSize: sizes.knobLabelSmall, letterSpacing: '0.05em',
    padding: `0 ${spacing.small}px`, borderRadius: spacing.tight, border: `1px solid ${f === 'refused' ? colors.entryError : colors.moduleEdge}`,
    color: f === 'refused' ? colors.entryError : f === 'done' ? colors.accentLight : colors.textDim,
  });
  return (
    <div style={{ display: 'flex', gap: spacing.small, justifyContent: 'flex-end' }}>
      <LazyTooltip title={tt('effectChainCopy')} disableInteractive>
        <button type="button" data-testid="chain-copy" style={style(copy)} onClick={() => void copyChain().then((ok) => ok && flash(setCopy, 'done'))}>
          {copy === 'done' ? 'Copied' : 'Copy'}
        </button>
      </LazyTooltip>
      <LazyTooltip title={tt('effectChainPaste')} disableInteractive>
        <button
          type="button"
          data-testid="chain-paste"
          data-feedback={paste}
          style={style(paste)}
          onClick={() =>
            void pasteChain().then((r) => {
              if (r === 'pasted') flash(setPaste, 'done');
              else if (r === 'refused') flash(setPaste, 'refused');
            })
          }
        >
          {paste === 'done' ? 'Pasted' : 'Paste'}
        </button>
      </LazyTooltip>
    </div>
  );
}

function ChainLock() {
  const tt = useT();
  const locked = useParamStore((s) => (s.values[P.EffectChainLock] ?? 0) >= 0.5);
  const button = useRef<HTMLButtonElement>(null);
  const moduleId = useModuleRegistration(button, P.EffectChainLock, 'button');
  const label = tt(locked ? 'effectChainLockLocked' : 'effectChainLockUnlocked');
  return (
    <LazyTooltip title={label} disableInteractive>
      <button
        ref={button}
        type="button"
        data-module-id={moduleId}
        aria-label={`EFFECT LOCK: ${label}`}
        aria-pressed={locked}
        data-testid="chain-lock"
        onClick={() => toggleChainLock(P.EffectChainLock)}
        style={{
          all: 'unset', cursor: 'pointer', display: 'flex', alignItems: 'center', gap: 2, whiteSpace: 'nowrap',
          fontFamily: fonts.ui, fontWeight: 600, fontSize: sizes.knobLabelSmall, letterSpacing: '0.05em',
          color: locked ? colors.secondary : colors.textDim,
        }}
      >
        {locked ? <LockIcon style={{ fontSize: 11 }} /> : <LockOpenIcon style={{ fontSize: 11 }} />}
        EFFECT LOCK
      </button>
    </LazyTooltip>
  );
}

export function EffectChainPanel({ variant }: { variant: 'synth' | 'fx' }) {
  const [selected, setSelected] = useState(0);
  const learning = useLearnStore((s) => s.active) && variant === 'synth';
  const narrow = useViewportStore((s) => s.isNarrowBreakpoint) && variant === 'synth';
  const [transitions, setTransitions] = useState(true);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const ids = Array.from({ length: kNumSlots }, (_, s) => `slot-${s}`);
  const [announcement, setAnnouncement] = useState('');
  const move = useCallback((a: number, b: number) => {
    // The cards are drawn in their new places at once; no second slide.
    const name = effectTypeFor(slotTypeId(useParamStore.getState().values[slotTypeIndex(a)])).name;
    setTransitions(false);
    moveSlot(a, b);
    setSelected((s) => selectionAfterMove(s, a, b));
    setAnnouncement(`${name} moved from slot ${a + 1} to slot ${b + 1}`);
    requestAnimationFrame(() => requestAnimationFrame(() => setTransitions(true)));
  }, []);
  const moveByKey = useCallback(
    (a: number, b: number) => {
      move(a, b);
      // The focus goes with the moved effect, so that the next press moves it further.
      document.querySelector<HTMLElement>(`[data-testid="slot-name-${b}"]`)?.focus();
    },
    [move],
  );
  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over) return;
    const a = ids.indexOf(String(e.active.id));
    const b = ids.indexOf(String(e.over.id));
    if (a < 0 || b < 0 || a === b) return;
    move(a, b);
  };
  return (
    <div data-testid="effect-chain" style={{ display: 'flex', gap: spacing.large, flex: 1, minWidth: 0, minHeight: 0 }}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: spacing.small, flex: 1, minWidth: 0 }}>
        <DndContext accessibility={{ screenReaderInstructions: { draggable: kMoveInstructions } }} sensors={sensors} collisionDetection={closestCenter} modifiers={[restrictToHorizontalAxis, restrictToParentElement]} onDragEnd={onDragEnd}>
          <SortableContext items={ids} strategy={horizontalListSortingStrategy}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 2 }}>
              {ids.map((id, s) => (
                // A fragment, not a wrapper: the drag is kept inside the card's parent, and a
                // display:contents wrapper has no box, which would pin every card in place.
                <Fragment key={id}>
                  {s > 0 && <span aria-hidden="true" style={{ color: colors.textDim, fontSize: sizes.knobLabelSmall }}>→</span>}
                  <SlotCard slot={s} selected={s === selected} transitions={transitions} narrow={narrow} onSelect={setSelected} onMove={moveByKey} />
                </Fragment>
              ))}
            </div>
          </SortableContext>
        </DndContext>
        <div role="status" aria-live="polite" data-testid="chain-announcement" style={kVisuallyHidden}>
          {announcement}
        </div>
        <SlotEditor slot={selected} />
        <ClipboardButtons />
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'space-between', gap: spacing.small, borderLeft: `1px solid ${colors.moduleEdge}`, paddingLeft: spacing.large }}>
        <RingKnob param={P.PatchVolume} label="PATCH" diameter={sizes.slotKnob * 0.8} />
        {variant === 'synth' && (
          <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: spacing.small }}>
            <ChainLock />
            {learning ? <LearnCaption /> : <LearnEntry />}
          </div>
        )}
      </div>
    </div>
  );
}
