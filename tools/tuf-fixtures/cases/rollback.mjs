// Rollback: a newer client state followed by older, validly signed metadata.
import { MetaFile } from '@tufjs/models';
import { basicRepo, beforeAndAfter } from '../lib/case_helpers.mjs';

const ATTACK = 'rollback';

function twoSteps({ consistent = false, ...rest }) {
  return beforeAndAfter({ ...rest, attack: ATTACK, repo: basicRepo({ consistent }), expectAfter: 'reject' });
}

const setVersions = (versions) => (repo) => Object.assign(repo.versions, versions);
const withExtraRole = {
  mutate: { snapshot: (signed) => (signed.meta['extra.json'] = new MetaFile({ version: 1 })) },
};

export function rollbackCases() {
  return [
    twoSteps({
      name: 'rollback-timestamp-version',
      description: 'Timestamp version 2, then version 1 (everything else unchanged).',
      before: setVersions({ timestamp: 2 }),
      after: setVersions({ timestamp: 1 }),
    }),
    twoSteps({
      name: 'rollback-timestamp-lists-lower-snapshot',
      description: 'Timestamp 1 lists snapshot 2; then timestamp 2 lists snapshot 1.',
      before: setVersions({ snapshot: 2 }),
      after: setVersions({ timestamp: 2, snapshot: 1 }),
    }),
    twoSteps({
      name: 'rollback-snapshot-version-consistent',
      description: 'Consistent snapshots: 3.snapshot.json, then a newer timestamp pointing to 2.snapshot.json.',
      consistent: true,
      before: setVersions({ snapshot: 3 }),
      after: setVersions({ timestamp: 2, snapshot: 2 }),
    }),
    twoSteps({
      name: 'rollback-targets-version',
      description: 'Snapshot 1 lists targets 2; then snapshot 2 lists targets 1.',
      before: setVersions({ targets: 2 }),
      after: setVersions({ timestamp: 2, snapshot: 2, targets: 1 }),
    }),
    twoSteps({
      name: 'rollback-targets-removed-from-snapshot',
      description: 'Snapshot 2 no longer lists targets.json.',
      before: () => {},
      after: setVersions({ timestamp: 2, snapshot: 2 }),
      buildAfter: { mutate: { snapshot: (signed) => delete signed.meta['targets.json'] } },
    }),
    twoSteps({
      name: 'rollback-role-removed-from-snapshot',
      description: 'Snapshot 1 lists targets.json and extra.json (a role the client never fetches); snapshot 2 drops extra.json.',
      before: () => {},
      after: setVersions({ timestamp: 2, snapshot: 2 }),
      buildBefore: withExtraRole,
    }),
  ];
}
