// Ends the run's output with the failing tests by name and the first line of each error, so a
// short tail of a CI log says what failed (the full reports, browser logs included, come above).
import { relative } from 'node:path';
import type { Reporter, TestModule } from 'vitest/node';

const firstLine = (e: { message?: string } | undefined) => String(e?.message ?? 'failed').split('\n')[0].slice(0, 200);

export default class FailureSummary implements Reporter {
  private lines: string[] = [];

  onTestRunEnd(modules: ReadonlyArray<TestModule>, unhandled: ReadonlyArray<{ message?: string }>): void {
    const out: string[] = [];
    for (const m of modules) {
      const file = relative(process.cwd(), m.moduleId);
      for (const e of m.errors()) out.push(`  FAIL ${file}\n       ${firstLine(e)}`);
      // A suite fails by itself when one of its hooks threw.
      for (const suite of m.children.allSuites()) for (const e of suite.errors()) out.push(`  FAIL ${file} > ${suite.fullName}\n       ${firstLine(e)}`);
      for (const test of m.children.allTests('failed')) out.push(`  FAIL ${file} > ${test.fullName}\n       ${firstLine(test.result().errors?.[0])}`);
    }
    for (const e of unhandled) out.push(`  ERROR ${firstLine(e)}`);
    this.lines = out;
  }

  // After the default reporter's summary, which it prints when the run has finished.
  onFinished(): void {
    if (this.lines.length) console.log(`\nFailing (${this.lines.length}):\n${this.lines.join('\n')}`);
  }
}
