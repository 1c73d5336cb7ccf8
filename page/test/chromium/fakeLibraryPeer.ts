// The native side's preset library, MIDI learn and link ports as FakeHost plays them: it answers
// the page's preset actions (202), learn requests (218), port choices (209) and refreshes (210)
// the way the program does, from a library and port lists the test chooses. Test fixture only.

export interface LibraryEntry {
  name: string;
  path: string;
  isWhole?: boolean;
  isBuiltin?: boolean;
}

export interface LibraryScript {
  library?: LibraryEntry[];
  /** Load answers of "error" with this text, by path. */
  loadErrors?: Record<string, string>;
  /** The name the save dialog is answered with; null cancels it. */
  saveAs?: string | null;
  inputs?: string[];
  outputs?: string[];
  /** Leaves "refreshLibrary" unanswered (a benchmark times the page alone). */
  ignoreRefresh?: boolean;
  /** Port names that are in use elsewhere: choosing one fails. */
  busyPorts?: string[];
  /**
   * One tone parameter of each part (upper, lower). Every patch's two tones differ in it: a load
   * writes the tone's value, which follows from the entry's place in the library.
   */
  toneParams?: [number, number];
}

export const initEntry: LibraryEntry = { name: 'Init', path: 'builtin:init', isBuiltin: true };

const learnable = (i: unknown): i is number => Number.isInteger(i) && (i as number) >= 0 && (i as number) <= 188 && i !== 17 && i !== 66;
const embedded = (path: string, part: string) => `embedded:${path}#${part}`;

export class LibraryPeer {
  library: LibraryEntry[];
  learn = { active: false, target: -1, assignments: new Map<number, number>() };
  ports = { selectedIn: '', selectedOut: '', unit: 0 };
  readonly learnRequests: Record<string, unknown>[] = [];
  readonly presetActions: Record<string, unknown>[] = [];

  constructor(
    readonly script: LibraryScript,
    private readonly send: (tag: number, value: unknown) => Promise<void>,
  ) {
    this.library = [...(script.library ?? []), initEntry];
  }

  libraryMessage() {
    return { presetRoot: '/home/user/Documents/Morva-7', patches: this.library };
  }
  learnState() {
    const assignments: Record<string, number> = {};
    for (const [i, cc] of [...this.learn.assignments].sort((a, b) => a[0] - b[0])) assignments[String(i)] = cc;
    return { active: this.learn.active, assignments, selectedParamIdx: this.learn.target < 0 ? null : this.learn.target };
  }
  portList(failed?: { direction: string; name: string }) {
    return {
      inputs: this.script.inputs ?? [],
      outputs: this.script.outputs ?? [],
      selectedIn: this.ports.selectedIn,
      selectedOut: this.ports.selectedOut,
      unit: this.ports.unit,
      ...(failed ? { openFailed: failed } : {}),
    };
  }

  /** A controller moved on the hardware: captured for the selected target. */
  async moveController(cc: number): Promise<void> {
    if (!this.learn.active || this.learn.target < 0) return;
    this.learn.assignments.set(this.learn.target, cc);
    this.learn.target = -1;
    await this.send(219, this.learnState());
  }

  /** Answers one application message; false when it is not one of these. */
  async answer(tag: number, payload: string): Promise<boolean> {
    const parse = () => JSON.parse(payload) as Record<string, unknown>;
    switch (tag) {
      case 202:
        await this.presetAction(parse());
        return true;
      case 218:
        await this.learnRequest(parse());
        return true;
      case 209:
        await this.portSelect(parse());
        return true;
      case 210:
        await this.send(208, this.portList());
        return true;
      default:
        return false;
    }
  }

  private async presetAction(req: Record<string, unknown>): Promise<void> {
    this.presetActions.push(req);
    const op = req.operation;
    const path = typeof req.path === 'string' ? req.path : '';
    const entry = this.library.find((e) => e.path === path);
    const error = (message: string) => this.send(203, { operation: op, status: 'error', message });
    if (op === 'refreshLibrary') return this.script.ignoreRefresh ? undefined : this.send(204, this.libraryMessage());
    if (op === 'savePatch') {
      if (this.script.saveAs === null) return this.send(203, { operation: op, status: 'cancelled' });
      const name = this.script.saveAs ?? String(req.defaultName);
      const fileRef = { name, path: `${name}.mvp` };
      if (!this.library.some((e) => e.path === fileRef.path)) this.library.splice(this.library.length - 1, 0, fileRef);
      await this.send(203, { operation: op, status: 'ok', fileRef });
      return this.send(204, this.libraryMessage());
    }
    if (op !== 'loadPatch' && op !== 'loadTone') return;
    if (this.script.loadErrors?.[path] !== undefined) return error(this.script.loadErrors[path]);
    if (path.split(/[/\\]/).includes('..') || path.startsWith('/')) return error('Invalid patch path');
    if (!entry) return error(`Failed to open file: /home/user/Documents/Morva-7/${path}`);
    const place = this.library.indexOf(entry) / Math.max(1, this.library.length - 1);
    const toneValue = (source: string) => (source === 'lower' ? 0.5 + place / 2 : place / 2);
    const tp = this.script.toneParams;
    const write = (slot: string, source: string) => (tp ? { [String(tp[slot === 'lower' ? 1 : 0])]: toneValue(source) } : {});
    const fileRef = { name: entry.name, path: entry.path, ...(entry.isBuiltin ? { isBuiltin: true } : {}) };
    if (op === 'loadPatch') {
      return this.send(203, {
        operation: op, status: 'ok', fileRef, values: { ...write('upper', 'upper'), ...write('lower', 'lower') },
        upperTone: { isEmbedded: true, name: entry.name, path: embedded(entry.path, 'upper') },
        lowerTone: { isEmbedded: true, name: entry.name, path: embedded(entry.path, 'lower') },
      });
    }
    const source = req.source === 'lower' ? 'lower' : 'upper';
    const slot = req.slot === 'lower' ? 'lower' : 'upper';
    return this.send(203, { operation: op, status: 'ok', slot: req.slot ?? 'upper', values: write(slot, source), fileRef: { isEmbedded: true, name: entry.name, path: embedded(entry.path, source) } });
  }

  private async learnRequest(req: Record<string, unknown>): Promise<void> {
    this.learnRequests.push(req);
    const l = this.learn;
    switch (req.op) {
      case 'setActive':
        l.active = req.active === true;
        if (!l.active) l.target = -1;
        break;
      case 'selectTarget':
        l.target = learnable(req.paramIdx) ? (req.paramIdx as number) : -1;
        break;
      case 'assign':
        if (learnable(req.paramIdx) && Number.isInteger(req.cc) && (req.cc as number) >= 0 && (req.cc as number) <= 127) l.assignments.set(req.paramIdx as number, req.cc as number);
        l.target = -1;
        break;
      case 'clearTarget':
        l.assignments.delete(req.paramIdx as number);
        break;
      case 'clearAll':
        l.assignments.clear();
        break;
      case 'save':
      case 'load':
      case 'setDefault':
        return this.send(220, { op: req.op, status: 'cancel' });
      default:
        return;
    }
    await this.send(219, this.learnState());
  }

  private async portSelect(req: Record<string, unknown>): Promise<void> {
    let failed: { direction: string; name: string } | undefined;
    if (req.direction === 'unit') {
      if (Number.isInteger(req.unit) && (req.unit as number) >= 0 && (req.unit as number) <= 15) this.ports.unit = req.unit as number;
    } else if ((req.direction === 'in' || req.direction === 'out') && typeof req.name === 'string') {
      const key = req.direction === 'in' ? 'selectedIn' : 'selectedOut';
      if (req.name !== '' && (this.script.busyPorts ?? []).includes(req.name)) failed = { direction: req.direction, name: req.name };
      else this.ports[key] = req.name;
    }
    await this.send(208, this.portList(failed));
  }
}
