// Threshold faking: one key made to count more than once.
import { basicRepo, editJson, oneStep } from '../lib/case_helpers.mjs';
import { testKey } from '../lib/keys.mjs';

const ATTACK = 'threshold-faking';

export function thresholdCases() {
  const cases = [];
  const twoKeys = { keys: { timestamp: [testKey('timestamp1'), testKey('timestamp2')] }, thresholds: { timestamp: 2 } };

  cases.push(oneStep({
    name: 'threshold-one-signature-of-two',
    attack: ATTACK,
    description: 'Timestamp threshold 2 of two keys; signed by one of them only.',
    repo: basicRepo(twoKeys),
    build: { signers: { timestamp: [testKey('timestamp1')] } },
    expect: 'reject',
  }));

  cases.push(oneStep({
    name: 'threshold-duplicate-signatures',
    attack: ATTACK,
    description: 'Timestamp threshold 2 of two keys; signed by one key and its signature entry listed twice.',
    repo: basicRepo(twoKeys),
    build: {
      signers: { timestamp: [testKey('timestamp1')] },
      tamper: { timestamp: editJson((json) => json.signatures.push({ ...json.signatures[0] })) },
    },
    expect: 'reject',
  }));

  const aliasKeys = { keys: { timestamp: [testKey('timestamp1'), testKey('timestamp1', 'second-id')] }, thresholds: { timestamp: 2 } };
  cases.push(oneStep({
    name: 'threshold-one-key-two-keyids',
    attack: ATTACK,
    description:
      'Timestamp threshold 2; the root lists the same public key under two keyids (the second key object carries an extra member) and the timestamp is signed under both. One key counted once: 1 of 2. tuf-js counts distinct keyids, not distinct keys, so it accepts this.',
    repo: basicRepo(aliasKeys),
    expect: 'reject',
    tufjsExpect: 'accept',
  }));

  // A root cannot be built with duplicate keyids through the models, so the
  // second root gets its duplicate after construction and is then signed.
  const duplicateIds = basicRepo();
  duplicateIds.thresholds.timestamp = 2;
  duplicateIds.publishRoot({
    mutate: (root) => root.roles.timestamp.keyIDs.push(testKey('timestamp1').keyID),
  });
  cases.push(oneStep({
    name: 'threshold-duplicate-keyids',
    attack: ATTACK,
    description: "2.root.json (validly signed) lists the timestamp keyid twice in the timestamp role's keyids with threshold 2; the timestamp is signed once by that key.",
    repo: duplicateIds,
    expect: 'reject',
  }));
  return cases;
}
