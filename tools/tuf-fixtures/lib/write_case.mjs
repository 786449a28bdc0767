// Writes one fixture case: case.json, trusted_root.json and a folder per step.
import fs from 'node:fs';
import path from 'node:path';

export function writeCase(outDir, { name, description, attack, target = null, trustedRoot, steps }) {
  const caseDir = path.join(outDir, name);
  fs.rmSync(caseDir, { recursive: true, force: true });
  fs.mkdirSync(caseDir, { recursive: true });
  const stepEntries = steps.map((step, index) => {
    const dir = `step${index}`;
    for (const [relative, bytes] of step.files) {
      const file = path.join(caseDir, dir, relative);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, bytes);
    }
    const entry = { dir, expect: step.expect };
    if (step.tufjs_expect) {
      entry.tufjs_expect = step.tufjs_expect;
    }
    return entry;
  });
  const caseJson = { description, attack, target, steps: stepEntries };
  fs.writeFileSync(path.join(caseDir, 'case.json'), JSON.stringify(caseJson, null, 2) + '\n');
  fs.writeFileSync(path.join(caseDir, 'trusted_root.json'), trustedRoot);
}
