// Canonical JSON: signatures are made over the canonical form (sorted keys, no
// whitespace, only backslash and double quote escaped), never over the served
// bytes. Strings with newlines, quotes, backslashes, control characters and
// non-ASCII text tell the two apart.
import { oneStep } from '../lib/case_helpers.mjs';
import { Repo } from '../lib/repo.mjs';

const ATTACK = 'canonical-json';
const UNICODE_TARGET = 'taldor-ünïcødé-日本語.txt';

function awkwardRepo() {
  const repo = new Repo();
  repo.addTarget(UNICODE_TARGET, 'non-ASCII name\n', {
    custom: {
      note: 'line one\nline two "quoted" back\\slash\ttab',
      'ключ': 'значение €',
      Zeta: [1, -2, true, false, null, { 'b': 'x', 'a': '\u0001\u001f\u007f' }],
      empty: '',
      path: 'releases/0.17/notes.txt',
      emoji: 'ок 👍',
    },
  });
  // Listed only: names a file system may refuse are not served.
  repo.addTarget('notes\nline.txt', 'newline in the name\n', { serve: false });
  repo.addTarget('say "hi".txt', 'quotes in the name\n', { serve: false });
  repo.addTarget('back\\slash.txt', 'backslash in the name\n', { serve: false });
  return repo;
}

// Re-serializes a file with every non-ASCII character and every slash escaped
// (\uXXXX, \/): the same JSON values, other bytes.
function escapeEverything(bytes) {
  const text = JSON.stringify(JSON.parse(bytes.toString('utf8')));
  const escaped = text
    .replace(/\//g, '\\/')
    .replace(/[\u0080-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
  return Buffer.from(escaped);
}

export function canonicalCases() {
  return [
    oneStep({
      name: 'canonical-json-strings',
      attack: ATTACK,
      description:
        'Target names and custom values with newline, tab, control characters, quote, backslash and non-ASCII text; the served JSON escapes them ("\\n"), the signed canonical form does not.',
      repo: awkwardRepo(),
      target: UNICODE_TARGET,
      expect: 'accept',
    }),
    oneStep({
      name: 'canonical-json-escaped-file',
      attack: ATTACK,
      description:
        'As canonical-json-strings, but targets.json is served on one line with every non-ASCII character as \\uXXXX and every slash as \\/: same values, so the signatures still hold.',
      repo: awkwardRepo(),
      build: { tamper: { targets: escapeEverything } },
      target: UNICODE_TARGET,
      expect: 'accept',
    }),
  ];
}
