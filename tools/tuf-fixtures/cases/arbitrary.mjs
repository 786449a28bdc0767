// Arbitrary software: metadata or targets the repository's keys did not vouch for.
import { basicRepo, editJson, oneStep, replaceText, TARGET, TARGET_BYTES } from '../lib/case_helpers.mjs';
import { sha256 } from '../lib/repo.mjs';
import { testKey } from '../lib/keys.mjs';

const ATTACK = 'arbitrary-software';
const ROLES = ['timestamp', 'snapshot', 'targets'];
const EVIL_BYTES = 'HELLO FROM THE ATTACKER\n';

export function arbitraryCases() {
  const cases = [];
  for (const role of ROLES) {
    cases.push(oneStep({
      name: `arbitrary-unsigned-${role}`,
      attack: ATTACK,
      description: `${role}.json carries no signature at all.`,
      repo: basicRepo(),
      build: { signers: { [role]: [] } },
      expect: 'reject',
    }));
    cases.push(oneStep({
      name: `arbitrary-wrong-key-${role}`,
      attack: ATTACK,
      description: `${role}.json is signed by a key the root does not list for it.`,
      repo: basicRepo(),
      build: { signers: { [role]: [testKey('attacker')] } },
      expect: 'reject',
    }));
  }

  const unsignedRoot = oneStep({
    name: 'arbitrary-unsigned-trusted-root',
    attack: ATTACK,
    description: 'The bootstrap root.json in the client folder carries no signature.',
    repo: basicRepo(),
    expect: 'reject',
  });
  unsignedRoot.trustedRoot = editJson((json) => (json.signatures = []))(unsignedRoot.trustedRoot);
  cases.push(unsignedRoot);

  const evilHash = sha256(EVIL_BYTES);
  cases.push(oneStep({
    name: 'arbitrary-edited-targets-metadata',
    attack: ATTACK,
    description: "targets.json edited after signing: the target's hash replaced by the hash of another file of the same length, which is served.",
    repo: basicRepo(),
    build: {
      tamper: { targets: replaceText(sha256(TARGET_BYTES), evilHash) },
      served: { [TARGET]: Buffer.from(EVIL_BYTES) },
    },
    expect: 'reject',
  }));

  cases.push(oneStep({
    name: 'arbitrary-edited-timestamp-metadata',
    attack: ATTACK,
    description: 'timestamp.json edited after signing: its expiry date moved; the signature no longer matches.',
    repo: basicRepo(),
    build: { tamper: { timestamp: replaceText('"2099-01-01T00:00:00Z"', '"2099-12-31T00:00:00Z"') } },
    expect: 'reject',
  }));

  const other = basicRepo();
  other.bump('timestamp');
  const otherSignature = JSON.parse(other.build().get('metadata/timestamp.json')).signatures[0].sig;
  cases.push(oneStep({
    name: 'arbitrary-signature-from-other-metadata',
    attack: ATTACK,
    description: "timestamp.json carries a genuine signature by the timestamp key, made over a different timestamp (version 2).",
    repo: basicRepo(),
    build: { tamper: { timestamp: editJson((json) => (json.signatures[0].sig = otherSignature)) } },
    expect: 'reject',
  }));

  cases.push(oneStep({
    name: 'arbitrary-edited-target-file',
    attack: ATTACK,
    description: 'Metadata is genuine; the served target has the listed length but other bytes (hash mismatch on download).',
    repo: basicRepo(),
    build: { served: { [TARGET]: Buffer.from(EVIL_BYTES) } },
    expect: 'reject',
  }));

  cases.push(oneStep({
    name: 'arbitrary-target-wrong-length',
    attack: ATTACK,
    description: 'targets.json (validly signed) lists a length 4 bytes longer than the served file, whose hash is listed correctly.',
    repo: basicRepo(),
    build: { mutate: { targets: (signed) => (signed.targets[TARGET].length += 4) } },
    expect: 'reject',
  }));

  const unlisted = basicRepo();
  cases.push(oneStep({
    name: 'arbitrary-target-not-listed',
    attack: ATTACK,
    description: 'The requested target is served but not listed in targets.json.',
    repo: unlisted,
    build: {},
    target: 'evil.txt',
    expect: 'reject',
  }));
  cases[cases.length - 1].steps[0].files.set('targets/evil.txt', Buffer.from(EVIL_BYTES));
  return cases;
}
