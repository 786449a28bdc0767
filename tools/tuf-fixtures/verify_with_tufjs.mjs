// Runs tuf-js's own Updater over every fixture case and compares its verdict
// with the case's expectation (a step's "tufjs_expect" when tuf-js is known to
// differ). Exits 1 listing every case where they differ.
//
//   node verify_with_tufjs.mjs <fixtures folder> [case name ...]
//
// Exits 77 (a skip for CTest) when Node is older than 20 or `npm ci` has not
// been run here, so the check is optional where Node is missing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const SKIP = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
if (Number(process.versions.node.split('.')[0]) < 20) {
  console.log(`skipped: Node ${process.versions.node} is older than 20`);
  process.exit(SKIP);
}
if (!fs.existsSync(path.join(here, 'node_modules', 'tuf-js'))) {
  console.log(`skipped: no node_modules in ${here} (run npm ci there)`);
  process.exit(SKIP);
}

const { BaseFetcher, Updater } = await import('tuf-js');
const require = createRequire(import.meta.url);
const { DownloadHTTPError } = require('tuf-js/dist/error.js');

const BASE_URL = 'http://fixtures.invalid/';
// TUF_FIXTURES_VERBOSE=1 also prints why tuf-js rejected where that was expected.
const VERBOSE = process.env.TUF_FIXTURES_VERBOSE === '1';

// Serves one step folder: <base>/metadata/... and <base>/targets/...; a file
// that is not there answers 404, as a static web server would.
class StepFetcher extends BaseFetcher {
  constructor(stepDir) {
    super();
    this.stepDir = stepDir;
  }

  async fetch(url) {
    const relative = decodeURIComponent(new URL(url).pathname).replace(/^\/+/, '');
    const file = path.join(this.stepDir, relative);
    if (!file.startsWith(this.stepDir + path.sep) || !fs.existsSync(file)) {
      throw new DownloadHTTPError('Failed to download', 404);
    }
    return new Blob([fs.readFileSync(file)]).stream();
  }
}

async function runStep(metadataDir, stepDir, target) {
  const targetDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tuf-target-'));
  try {
    const updater = new Updater({
      metadataDir,
      metadataBaseUrl: `${BASE_URL}metadata`,
      targetBaseUrl: `${BASE_URL}targets`,
      targetDir,
      fetcher: new StepFetcher(stepDir),
      config: { fetchRetries: 0 },
    });
    await updater.refresh();
    if (target !== null) {
      const info = await updater.getTargetInfo(target);
      if (!info) {
        throw new Error(`target ${JSON.stringify(target)} not listed`);
      }
      await updater.downloadTarget(info, path.join(targetDir, 'download'));
    }
    return { verdict: 'accept' };
  } catch (error) {
    return { verdict: 'reject', reason: `${error.name}: ${error.message}` };
  } finally {
    fs.rmSync(targetDir, { recursive: true, force: true });
  }
}

async function runCase(caseDir) {
  const spec = JSON.parse(fs.readFileSync(path.join(caseDir, 'case.json'), 'utf8'));
  const metadataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tuf-client-'));
  const problems = [];
  const notes = [];
  try {
    fs.copyFileSync(path.join(caseDir, 'trusted_root.json'), path.join(metadataDir, 'root.json'));
    for (const step of spec.steps) {
      const wanted = step.tufjs_expect ?? step.expect;
      const { verdict, reason } = await runStep(metadataDir, path.join(caseDir, step.dir), spec.target);
      const line = `${step.dir}: tuf-js says ${verdict}${reason ? ` (${reason})` : ''}`;
      if (verdict !== wanted) {
        problems.push(`${line}, expected ${wanted}`);
      } else if (VERBOSE) {
        notes.push(line);
      }
    }
  } finally {
    fs.rmSync(metadataDir, { recursive: true, force: true });
  }
  return { problems, notes };
}

async function main() {
  const [fixturesArg, ...only] = process.argv.slice(2);
  if (!fixturesArg) {
    console.error('usage: node verify_with_tufjs.mjs <fixtures folder> [case ...]');
    process.exit(2);
  }
  const fixtures = path.resolve(fixturesArg);
  const names = fs
    .readdirSync(fixtures, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && fs.existsSync(path.join(fixtures, entry.name, 'case.json')))
    .map((entry) => entry.name)
    .filter((name) => only.length === 0 || only.includes(name))
    .sort();
  if (names.length === 0) {
    console.error(`no cases found in ${fixtures}`);
    process.exit(2);
  }
  let failed = 0;
  for (const name of names) {
    const { problems, notes } = await runCase(path.join(fixtures, name));
    if (problems.length > 0) {
      failed += 1;
      console.log(`DIFFERS ${name}`);
      for (const problem of problems) {
        console.log(`    ${problem}`);
      }
    } else {
      console.log(`ok      ${name}`);
    }
    for (const note of notes) {
      console.log(`    ${note}`);
    }
  }
  console.log(`${names.length - failed} of ${names.length} cases agree with tuf-js`);
  process.exit(failed === 0 ? 0 : 1);
}

await main();
