// Repositories a correct client accepts.
import { basicRepo, multiStep, oneStep } from '../lib/case_helpers.mjs';
import { Repo } from '../lib/repo.mjs';
import { testKey } from '../lib/keys.mjs';

const TIMESTAMP_SIZE_CAP = 16384;

function timestampPaddedTo(size) {
  const padded = (length) => basicRepo().build({
    mutate: { timestamp: (signed) => (signed.unrecognizedFields['x-padding'] = 'x'.repeat(length)) },
  });
  const unpadded = padded(0).get('metadata/timestamp.json').length;
  return padded(size - unpadded);
}

export function goodCases() {
  const cases = [];
  cases.push(oneStep({
    name: 'good-plain',
    attack: 'none',
    description: 'A plain repository: one key per role, no consistent snapshots.',
    repo: basicRepo(),
    expect: 'accept',
  }));

  cases.push(oneStep({
    name: 'good-consistent-snapshot',
    attack: 'none',
    description: 'Consistent snapshots: versioned snapshot and targets names, hash-prefixed target file.',
    repo: (() => {
      const repo = basicRepo({ consistent: true });
      repo.bump('snapshot', 'targets', 'targets');
      return repo;
    })(),
    expect: 'accept',
  }));

  const nested = new Repo({ consistent: true });
  nested.addTarget('releases/taldor-0.17.0.tar.gz', 'taldor 0.17.0\n');
  cases.push(oneStep({
    name: 'good-consistent-snapshot-subfolder',
    attack: 'none',
    description: 'Consistent snapshots with a target in a subfolder: the hash prefixes the file name, not the path.',
    repo: nested,
    target: 'releases/taldor-0.17.0.tar.gz',
    expect: 'accept',
  }));

  const archives = new Repo();
  archives.addTarget('taldor-0.17.0.tar.gz', 'taldor 0.17.0\n');
  archives.addTarget('taldor-0.16.2.tar.gz', 'taldor 0.16.2\n');
  cases.push(oneStep({
    name: 'good-taldor-archives',
    attack: 'none',
    description: 'Two program archives listed; the newer one is downloaded.',
    repo: archives,
    target: 'taldor-0.17.0.tar.gz',
    expect: 'accept',
  }));

  const updates = basicRepo();
  const firstFiles = updates.build();
  updates.bump('timestamp', 'snapshot', 'targets');
  updates.addTarget('taldor-0.17.0.tar.gz', 'taldor 0.17.0\n');
  cases.push(multiStep({
    name: 'good-successive-updates',
    attack: 'none',
    description: 'Three refreshes on one client: initial, unchanged (equal versions), then every role one version newer.',
    repo: updates,
    steps: [
      { expect: 'accept', files: firstFiles },
      { expect: 'accept', files: firstFiles },
      { expect: 'accept', files: updates.build() },
    ],
  }));

  const equalVersion = basicRepo();
  cases.push(multiStep({
    name: 'good-equal-timestamp-version-kept',
    attack: 'none',
    description:
      'A second timestamp with the same version 1 but other content (it lists snapshot 100, which is not served): the trusted timestamp is kept and the update goes on with it.',
    repo: equalVersion,
    steps: [
      { expect: 'accept', files: equalVersion.build() },
      {
        expect: 'accept',
        files: equalVersion.build({ mutate: { timestamp: (signed) => (signed.snapshotMeta.version = 100) } }),
      },
    ],
  }));

  const rotated = basicRepo();
  const beforeRotation = rotated.build();
  rotated.keys.root = [testKey('root2')];
  rotated.publishRoot();
  rotated.keys.root = [testKey('root3')];
  rotated.keys.timestamp = [testKey('timestamp2')];
  rotated.publishRoot();
  rotated.bump('timestamp');
  cases.push(multiStep({
    name: 'good-root-rotation',
    attack: 'none',
    description: 'Root rotated 1 -> 2 -> 3 with a new root key each time (and a new timestamp key in 3); each root signed by the old and the new root key.',
    repo: rotated,
    steps: [
      { expect: 'accept', files: beforeRotation },
      { expect: 'accept', files: rotated.build() },
    ],
  }));

  const twoKeys = basicRepo({
    keys: { timestamp: [testKey('timestamp1'), testKey('timestamp2')] },
    thresholds: { timestamp: 2 },
  });
  cases.push(oneStep({
    name: 'good-threshold-two',
    attack: 'none',
    description: 'Timestamp threshold 2, signed by both of its two keys.',
    repo: twoKeys,
    expect: 'accept',
  }));

  cases.push(multiStep({
    name: 'good-timestamp-at-size-cap',
    attack: 'none',
    description: `A validly signed timestamp of exactly ${TIMESTAMP_SIZE_CAP} bytes (padding in an unrecognized member): at the cap, not over it.`,
    repo: basicRepo(),
    steps: [{ expect: 'accept', files: timestampPaddedTo(TIMESTAMP_SIZE_CAP) }],
  }));
  return cases;
}

export { timestampPaddedTo, TIMESTAMP_SIZE_CAP };
