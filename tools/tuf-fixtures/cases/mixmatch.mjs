// Mix-and-match: genuine metadata of different versions served together.
import { basicRepo, oneStep } from '../lib/case_helpers.mjs';
import { sha256 } from '../lib/repo.mjs';

const ATTACK = 'mix-and-match';
const OTHER_HASH = sha256('some other metadata');

export function mixmatchCases() {
  const meta = (signed, file) => (file === 'snapshot.json' ? signed.snapshotMeta : signed.meta[file]);
  const edit = (role, file, change) => ({ mutate: { [role]: (signed) => change(meta(signed, file)) } });
  return [
    oneStep({
      name: 'mixmatch-snapshot-hash',
      attack: ATTACK,
      description: "The timestamp's sha256 for snapshot.json differs from the served snapshot's.",
      repo: basicRepo(),
      build: edit('timestamp', 'snapshot.json', (m) => (m.hashes = { sha256: OTHER_HASH })),
      expect: 'reject',
    }),
    oneStep({
      name: 'mixmatch-snapshot-length',
      attack: ATTACK,
      description: "The timestamp's length for snapshot.json is one byte more than the served snapshot's (hash correct).",
      repo: basicRepo(),
      build: edit('timestamp', 'snapshot.json', (m) => (m.length += 1)),
      expect: 'reject',
    }),
    oneStep({
      name: 'mixmatch-snapshot-version',
      attack: ATTACK,
      description: 'The timestamp lists snapshot version 2; the served snapshot is version 1 (length and hash listed match it).',
      repo: basicRepo(),
      build: edit('timestamp', 'snapshot.json', (m) => (m.version = 2)),
      expect: 'reject',
    }),
    oneStep({
      name: 'mixmatch-targets-version',
      attack: ATTACK,
      description: 'The snapshot lists targets version 2; the served targets.json is version 1.',
      repo: basicRepo(),
      build: edit('snapshot', 'targets.json', (m) => (m.version = 2)),
      expect: 'reject',
    }),
    oneStep({
      name: 'mixmatch-targets-hash',
      attack: ATTACK,
      description: "The snapshot lists a sha256 for targets.json that differs from the served file's.",
      repo: basicRepo(),
      build: {
        snapshotListsTargetsHashes: true,
        ...edit('snapshot', 'targets.json', (m) => (m.hashes = { sha256: OTHER_HASH })),
      },
      expect: 'reject',
    }),
    oneStep({
      name: 'mixmatch-snapshot-without-targets',
      attack: ATTACK,
      description: 'The snapshot (validly signed) does not list targets.json at all.',
      repo: basicRepo(),
      build: { mutate: { snapshot: (signed) => delete signed.meta['targets.json'] } },
      expect: 'reject',
    }),
    oneStep({
      name: 'good-snapshot-lists-targets-hash',
      attack: 'none',
      description: 'The snapshot lists the correct length and sha256 for targets.json.',
      repo: basicRepo(),
      build: { snapshotListsTargetsHashes: true },
      expect: 'accept',
    }),
  ];
}
