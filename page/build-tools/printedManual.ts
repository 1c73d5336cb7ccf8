// Checks a printed manual as a reader sees its lines: the PDF's text (pdftotext, in reading order,
// one printed line to a line) must have no line that begins with a character Japanese line breaking
// keeps off a line's start. A PDF that fails is deleted, so the build prints it again. Run by the
// build (manual/CMakeLists.txt) after printing:
//   MV7_MANUAL_PDF=… MV7_PDFTOTEXT=/usr/bin/pdftotext vite-node build-tools/printedManual.ts
// Tests: test/unit/view/manualChecks.test.ts.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { forbiddenLineStarts } from './manualChecks';

/** The printed lines of a PDF, as pdftotext reads them. */
export function printedText(pdf: string, pdftotext = 'pdftotext'): string {
  return execFileSync(pdftotext, ['-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
}

/** Every problem of a printed manual (empty when its lines are set as Japanese needs). */
export function checkPrinted(pdf: string, pdftotext?: string): string[] {
  return forbiddenLineStarts(printedText(pdf, pdftotext)).map((at) => `a line begins with a character that may not start one: "${at}"`);
}

function main(): void {
  const pdf = process.env.MV7_MANUAL_PDF!;
  const problems = checkPrinted(pdf, process.env.MV7_PDFTOTEXT || undefined);
  if (problems.length > 0) {
    rmSync(pdf, { force: true });
    throw new Error(`the printed manual ${pdf} breaks its lines wrongly:\n  ${problems.join('\n  ')}`);
  }
}

if (process.env.MV7_MANUAL_PDF) main();
