// Writes the TUF fixture repositories to tests/update/tuf_fixtures (or to the
// folder given as the first argument). Every case is rewritten from scratch.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { arbitraryCases } from './cases/arbitrary.mjs';
import { canonicalCases } from './cases/canonical.mjs';
import { endlessCases } from './cases/endless.mjs';
import { fastforwardCases } from './cases/fastforward.mjs';
import { formatCases } from './cases/format.mjs';
import { freezeCases } from './cases/freeze.mjs';
import { goodCases } from './cases/good.mjs';
import { mixmatchCases } from './cases/mixmatch.mjs';
import { rollbackCases } from './cases/rollback.mjs';
import { rotationCases } from './cases/rotation.mjs';
import { thresholdCases } from './cases/threshold.mjs';
import { writeCase } from './lib/write_case.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(process.argv[2] ?? path.join(here, '..', '..', 'tests', 'update', 'tuf_fixtures'));

const cases = [
  ...goodCases(),
  ...arbitraryCases(),
  ...thresholdCases(),
  ...rollbackCases(),
  ...freezeCases(),
  ...mixmatchCases(),
  ...endlessCases(),
  ...rotationCases(),
  ...fastforwardCases(),
  ...formatCases(),
  ...canonicalCases(),
];

const names = new Set(cases.map((c) => c.name));
if (names.size !== cases.length) {
  throw new Error('two cases share a name');
}
fs.mkdirSync(outDir, { recursive: true });
for (const entry of fs.readdirSync(outDir, { withFileTypes: true })) {
  if (entry.isDirectory() && !names.has(entry.name)) {
    fs.rmSync(path.join(outDir, entry.name), { recursive: true });
  }
}
for (const c of cases) {
  writeCase(outDir, c);
}
console.log(`${cases.length} cases written to ${outDir}`);
