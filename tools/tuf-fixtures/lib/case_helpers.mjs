// Shorthands shared by the case modules.
import { Repo } from './repo.mjs';

export const TARGET = 'hello.txt';
export const TARGET_BYTES = 'hello from the fixtures\n';

export function basicRepo(options) {
  const repo = new Repo(options);
  repo.addTarget(TARGET, TARGET_BYTES);
  return repo;
}

// A case whose client starts from `repo`'s first root; steps: [{ expect, files, tufjs_expect? }].
export function multiStep({ name, attack, description, repo, target = TARGET, steps }) {
  return { name, attack, description, target, trustedRoot: repo.trustedRoot, steps };
}

// Two refreshes: step0 (accepted) after `before(repo)`, step1 after `after(repo)`.
export function beforeAndAfter({ repo, before, after, buildBefore = {}, buildAfter = {}, expectAfter, tufjsExpect, ...rest }) {
  before(repo);
  const first = repo.build(buildBefore);
  after(repo);
  return multiStep({
    ...rest,
    repo,
    steps: [
      { expect: 'accept', files: first },
      { expect: expectAfter, files: repo.build(buildAfter), tufjs_expect: tufjsExpect },
    ],
  });
}

// A case with a single refresh (and download of `target`).
export function oneStep({ build = {}, expect, tufjsExpect, ...rest }) {
  return multiStep({ ...rest, steps: [{ expect, files: rest.repo.build(build), tufjs_expect: tufjsExpect }] });
}

// Edits the text of a served file without re-signing it.
export function replaceText(search, replacement) {
  return (bytes) => {
    const text = bytes.toString('utf8');
    if (!text.includes(search)) {
      throw new Error(`tamper: "${search}" not found`);
    }
    return Buffer.from(text.replace(search, replacement));
  };
}

// Edits the parsed JSON of a served file without re-signing it.
export function editJson(edit) {
  return (bytes) => {
    const json = JSON.parse(bytes.toString('utf8'));
    edit(json);
    return Buffer.from(JSON.stringify(json, null, 2));
  };
}
