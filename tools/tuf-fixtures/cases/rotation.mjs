// Root rotation rules: each new root is signed by thresholds of the old and the
// new root keys, has exactly the next version, and the final root is not expired.
import { basicRepo, multiStep, oneStep } from '../lib/case_helpers.mjs';
import { EXPIRED } from '../lib/repo.mjs';
import { testKey } from '../lib/keys.mjs';

const ATTACK = 'root-rotation';

function rotated({ options, newKeys, newThreshold = 1, publish = {} }) {
  const repo = basicRepo(options);
  repo.keys.root = newKeys.map((name) => testKey(name));
  repo.thresholds.root = newThreshold;
  repo.publishRoot(publish);
  return repo;
}

export function rotationCases() {
  const expiredThenGood = rotated({ newKeys: ['root2'], publish: { expires: EXPIRED } });
  expiredThenGood.keys.root = [testKey('root3')];
  expiredThenGood.publishRoot();

  const badIntermediate = rotated({ newKeys: ['root2'], publish: { signers: [testKey('root2')] } });
  badIntermediate.keys.root = [testKey('root3')];
  badIntermediate.publishRoot();

  const expiredFinal = rotated({ newKeys: ['root2'], publish: { expires: EXPIRED } });
  const whileExpired = expiredFinal.build();
  expiredFinal.keys.root = [testKey('root3')];
  expiredFinal.publishRoot();

  return [
    oneStep({
      name: 'rotation-intermediate-root-unsigned-by-old',
      attack: ATTACK,
      description: '2.root.json is not signed by the trusted root key; 3.root.json is correctly signed by 2 and 3. The chain breaks at 2.',
      repo: badIntermediate,
      expect: 'reject',
    }),
    multiStep({
      name: 'rotation-expired-final-root-then-newer',
      attack: ATTACK,
      description: 'First 2.root.json is the newest and expired (refused); later 3.root.json, signed by roots 2 and 3 and not expired, is served and the update goes through.',
      repo: expiredFinal,
      steps: [
        { expect: 'reject', files: whileExpired },
        { expect: 'accept', files: expiredFinal.build() },
      ],
    }),
    oneStep({
      name: 'rotation-unsigned-by-old-root',
      attack: ATTACK,
      description: '2.root.json (new root key) is signed by its own new key only, not by the trusted root key.',
      repo: rotated({ newKeys: ['root2'], publish: { signers: [testKey('root2')] } }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-below-old-threshold',
      attack: ATTACK,
      description: 'The trusted root needs 2 of its 2 root keys; 2.root.json is signed by one of them and by its own new key.',
      repo: rotated({
        options: { keys: { root: [testKey('root1'), testKey('root1b')] }, thresholds: { root: 2 } },
        newKeys: ['root2'],
        publish: { signers: [testKey('root1'), testKey('root2')] },
      }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-unsigned-by-new-root',
      attack: ATTACK,
      description: '2.root.json names a new root key but is signed only by the old root key.',
      repo: rotated({ newKeys: ['root2'], publish: { signers: [testKey('root1')] } }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-below-new-threshold',
      attack: ATTACK,
      description: '2.root.json needs 2 of its 2 new root keys; it is signed by the old root key and one new key.',
      repo: rotated({
        newKeys: ['root2', 'root3'],
        newThreshold: 2,
        publish: { signers: [testKey('root1'), testKey('root2')] },
      }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-version-skip',
      attack: ATTACK,
      description: 'A validly signed root of version 3 is served as 2.root.json.',
      repo: rotated({ newKeys: ['root2'], publish: { version: 3 } }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-same-version',
      attack: ATTACK,
      description: 'A validly signed root that still says version 1 is served as 2.root.json.',
      repo: rotated({ newKeys: ['root2'], publish: { version: 1 } }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-timestamp-signed-by-replaced-key',
      attack: ATTACK,
      description: '2.root.json replaces the timestamp key; timestamp.json is still signed by the old one, which only the replaced root trusts.',
      repo: (() => {
        const repo = basicRepo();
        repo.keys.timestamp = [testKey('timestamp2')];
        repo.publishRoot();
        return repo;
      })(),
      build: { signers: { timestamp: [testKey('timestamp1')] } },
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-final-root-expired',
      attack: ATTACK,
      description: 'The newest root, 2.root.json, is validly signed but expired.',
      repo: rotated({ newKeys: ['root2'], publish: { expires: EXPIRED } }),
      expect: 'reject',
    }),
    oneStep({
      name: 'rotation-intermediate-root-expired',
      attack: ATTACK,
      description: '2.root.json is expired but 3.root.json, the final one, is not: only the final root must be unexpired.',
      repo: expiredThenGood,
      expect: 'accept',
    }),
  ];
}
