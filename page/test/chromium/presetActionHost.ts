// The native side of the preset actions for the SysEx workflows, as FakeHost plays it: a library
// of patch documents, the answers the preset-action operations give, and a record of every action
// the page sent. File dialogs are played by the files the test sets.
import type { FakeHost } from './fakeHost';

export const kPresetAction = 202;
export const kPresetActionResult = 203;
export const kPresetLibrary = 204;

export interface PresetActionHostOptions {
  /** The file "chosen" for importMksDump and loadMksMidForDump. */
  file?: Uint8Array;
  /** Answer readPatchDocuments at once (default) or leave it to the test. */
  answerDocuments?: boolean;
}

const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

export class PresetActionHost {
  readonly actions: Array<Record<string, unknown>> = [];
  readonly library = new Map<string, unknown>();
  host: FakeHost | null = null;

  constructor(
    readonly initDocument: unknown,
    public options: PresetActionHostOptions = {},
  ) {}

  readonly onAppMessage = async (tag: number, payload: string, host: FakeHost): Promise<void> => {
    this.host = host;
    if (tag !== kPresetAction) return;
    const action = JSON.parse(payload) as Record<string, unknown>;
    this.actions.push(action);
    await this.answer(action);
  };

  operations(): string[] {
    return this.actions.map((a) => String(a.operation));
  }

  async result(result: Record<string, unknown>): Promise<void> {
    await this.host!.samfdText(kPresetActionResult, JSON.stringify(result));
  }

  async sendLibrary(): Promise<void> {
    const files = [...this.library.keys()].sort().map((path) => ({ name: path.replace(/^.*\//, '').replace(/\.mvp$/, ''), path }));
    const patches = [...files, { name: 'Init', path: 'builtin:init', isBuiltin: true }];
    await this.host!.samfdText(kPresetLibrary, JSON.stringify({ presetRoot: '/presets', patches }));
  }

  documentsFor(paths: unknown): Array<{ path: string; document: unknown }> {
    const list = Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string') : [];
    return list.map((path) => ({ path, document: path === 'builtin:init' ? this.initDocument : (this.library.get(path) ?? null) }));
  }

  private async answer(a: Record<string, unknown>): Promise<void> {
    const file = this.options.file ?? new Uint8Array();
    switch (a.operation) {
      case 'refreshLibrary':
        return this.sendLibrary();
      case 'importMksDump':
        return this.result({ operation: 'importMksDump', status: 'ok', data: b64(file), patchFolderPath: '/presets/MKS80', sourceName: 'bank.mid' });
      case 'bulkImportComplete': {
        const patches = Array.isArray(a.patches) ? (a.patches as Array<{ name: string; document: unknown }>) : [];
        for (const p of patches) this.library.set(`MKS80/${p.name}.mvp`, p.document);
        await this.result({ operation: 'bulkImportComplete', status: 'ok', patchesWritten: patches.length, patchDir: '/presets/MKS80' });
        return this.sendLibrary();
      }
      case 'readPatchDocuments':
        if (this.options.answerDocuments === false) return;
        return this.result({ operation: 'readPatchDocuments', status: 'ok', documents: this.documentsFor(a.paths) });
      case 'exportCurrentAsMid':
        return this.result({ operation: 'exportCurrentAsMid', status: 'ok', filePath: `/home/user/${String(a.defaultName)}.mid` });
      case 'loadMksMidForDump':
        return this.result({ operation: 'loadMksMidForDump', status: 'ok', data: b64(file), sourceName: 'bank.mid', filePath: '/home/user/bank.mid' });
      case 'dumpMidFileCancel':
        return this.result({ operation: 'dumpMidFileStart', status: 'cancelled', datMessages: 0 });
      case 'mksBulkDumpFormatChoice':
        if (a.choice === 'mid') return this.result({ operation: 'mksBulkDumpFormatChoice', status: 'ok', filePath: '/home/user/MKS-80 backup.mid', datMessages: 16 });
        if (a.choice === 'patchTone') return this.result({ operation: 'importMksDump', status: 'ok', data: b64(file), patchFolderPath: '/presets/MKS80', sourceName: 'MKS80', datMessages: 16 });
        return this.result({ operation: 'mksBulkDumpFormatChoice', status: 'cancelled' });
      case 'dumpCurrentToMidi':
        return this.result({ operation: 'dumpCurrentToMidi', status: 'ok', sysexMessages: 5 });
      default:
        // requestMksBulkDump and dumpMidFileStart answer later, when the unit does.
        return;
    }
  }
}
