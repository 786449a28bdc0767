// Fast-forward recovery: after the repository rotates the timestamp or snapshot
// key, versions may start low again and the client must follow.
import { basicRepo, beforeAndAfter } from '../lib/case_helpers.mjs';
import { testKey } from '../lib/keys.mjs';

const ATTACK = 'fast-forward-recovery';

// step0 at high versions; step1: a new root with the keys of `newKeys`, then low versions.
function recovery({ highVersions, newKeys, lowVersions, ...rest }) {
  return beforeAndAfter({
    ...rest,
    attack: ATTACK,
    repo: basicRepo(),
    before: (repo) => Object.assign(repo.versions, highVersions),
    after: (repo) => {
      for (const [role, keyName] of Object.entries(newKeys)) {
        repo.keys[role] = [testKey(keyName)];
      }
      repo.publishRoot();
      Object.assign(repo.versions, lowVersions);
    },
    expectAfter: 'accept',
  });
}

export function fastforwardCases() {
  return [
    recovery({
      name: 'fastforward-timestamp-key-rotation',
      description: 'The client holds timestamp 1000; 2.root.json rotates the timestamp key and timestamp 1 follows.',
      highVersions: { timestamp: 1000 },
      newKeys: { timestamp: 'timestamp2' },
      lowVersions: { timestamp: 1 },
    }),
    recovery({
      name: 'fastforward-snapshot-and-timestamp-key-rotation',
      description: 'The client holds timestamp and snapshot 1000; 2.root.json rotates both keys and timestamp 1 lists snapshot 1.',
      highVersions: { timestamp: 1000, snapshot: 1000 },
      newKeys: { timestamp: 'timestamp2', snapshot: 'snapshot2' },
      lowVersions: { timestamp: 1, snapshot: 1 },
    }),
    recovery({
      name: 'fastforward-targets-via-snapshot-key-rotation',
      description:
        'The client holds snapshot 1 listing targets 1000; 2.root.json rotates the snapshot key and snapshot 2 lists targets 1.',
      highVersions: { targets: 1000 },
      newKeys: { snapshot: 'snapshot2' },
      lowVersions: { timestamp: 2, snapshot: 2, targets: 1 },
    }),
    recovery({
      name: 'fastforward-snapshot-key-rotation',
      description:
        'The client holds timestamp 1 listing snapshot 1000; 2.root.json rotates only the snapshot key and timestamp 2 lists snapshot 1. A rotated snapshot key drops the trusted timestamp and snapshot, so this is accepted. tuf-js keeps the old timestamp (still valid under the unchanged timestamp key) and rejects the lower snapshot version.',
      highVersions: { snapshot: 1000 },
      newKeys: { snapshot: 'snapshot2' },
      lowVersions: { timestamp: 2, snapshot: 1 },
      tufjsExpect: 'reject',
    }),
  ];
}
