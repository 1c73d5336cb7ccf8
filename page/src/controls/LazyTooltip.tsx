// A tooltip that is built at the first pointer, touch or focus on its element; until then the
// element is drawn alone. Most tooltips of the view are never shown in a session, and each one
// built costs its popper and hooks at the view's first render. The element itself is never
// replaced: the tooltip gets a stand-in child that hands it the element and keeps its listeners,
// which the element calls, so what it does from the first event on is the tooltip's own.
import Tooltip, { type TooltipProps } from '@mui/material/Tooltip';
import { useForkRef } from '@mui/material/utils';
import {
  cloneElement,
  forwardRef,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type MutableRefObject,
  type ReactElement,
  type Ref,
  type RefObject,
  type SyntheticEvent,
} from 'react';
import { flushSync } from 'react-dom';

type Listener = (event: SyntheticEvent) => void;
const kArming = ['onMouseOver', 'onFocus', 'onTouchStart'] as const;
const kFollowing = ['onMouseLeave', 'onBlur', 'onTouchEnd'] as const;
type ListenerName = (typeof kArming)[number] | (typeof kFollowing)[number];
type Listeners = Partial<Record<ListenerName, Listener>>;

interface StandInProps extends Listeners {
  target: RefObject<HTMLElement | null>;
  listeners: MutableRefObject<Listeners>;
}

const kCloneMark = 'data-mui-internal-clone-element';

const StandIn = forwardRef<HTMLElement, StandInProps>(function StandIn({ target, listeners, ...given }, ref) {
  useImperativeHandle(ref, () => target.current as HTMLElement, [target]);
  useLayoutEffect(() => {
    listeners.current = given;
  });
  // Development builds of the tooltip mark their child and check the mark on the element.
  const marked = kCloneMark in given;
  useLayoutEffect(() => {
    if (marked) target.current?.setAttribute(kCloneMark, 'true');
  }, [marked, target]);
  return null;
});

type ChildProps = Partial<Record<ListenerName, Listener>> & { ref?: Ref<HTMLElement>; 'aria-label'?: string };

export type LazyTooltipProps = Omit<TooltipProps, 'children'> & { children: ReactElement<ChildProps> };

export function LazyTooltip({ children, ...tooltip }: LazyTooltipProps) {
  const [built, setBuilt] = useState(false);
  const target = useRef<HTMLElement | null>(null);
  const listeners = useRef<Listeners>({});
  const own = children.props;
  const ref = useForkRef(own.ref, target);
  const props: ChildProps = { ref };
  // The tooltip names its element by its title when the element has no name of its own.
  if (own['aria-label'] === undefined && typeof tooltip.title === 'string') props['aria-label'] = tooltip.title;
  for (const name of kArming) {
    props[name] = (event) => {
      // Built before the tooltip's listener is called, within this event. The element's own
      // listener comes first, as with the tooltip.
      if (!built) flushSync(() => setBuilt(true));
      own[name]?.(event);
      listeners.current[name]?.(event);
    };
  }
  for (const name of kFollowing) {
    props[name] = (event) => {
      own[name]?.(event);
      listeners.current[name]?.(event);
    };
  }
  return (
    <>
      {cloneElement(children, props)}
      {built && (
        <Tooltip {...tooltip}>
          <StandIn target={target} listeners={listeners} />
        </Tooltip>
      )}
    </>
  );
}
