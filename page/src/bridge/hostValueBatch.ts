// The host sends parameter values one script call each, and its initial state is hundreds of them
// in one script. Each call written on its own would copy the store's value tables once per value;
// gathered, they are written in one update: at the end of the script (a microtask), or before the
// host's next message of another kind, so that that message sees them as the host sent them.
export interface HostValueBatch {
  add: (index: number, value: number) => void;
  flush: () => void;
}

export function createHostValueBatch(write: (values: ReadonlyMap<number, number>) => void): HostValueBatch {
  let pending: Map<number, number> | null = null;
  const flush = () => {
    if (!pending) return;
    const values = pending;
    pending = null;
    write(values);
  };
  return {
    add: (index, value) => {
      if (!pending) {
        pending = new Map();
        queueMicrotask(flush);
      }
      // A later value of the same parameter replaces the earlier one, as a second write would.
      pending.set(index, value);
    },
    flush,
  };
}
