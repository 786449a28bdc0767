// Metadata of the wrong type or of an unsupported specification version.
import { basicRepo, oneStep } from '../lib/case_helpers.mjs';

export function formatCases() {
  return [
    oneStep({
      name: 'wrong-type-timestamp',
      attack: 'wrong-type',
      description: 'timestamp.json, validly signed by the timestamp key, carries _type "snapshot".',
      repo: basicRepo(),
      build: { mutate: { timestamp: (signed) => (signed.type = 'snapshot') } },
      expect: 'reject',
    }),
    oneStep({
      name: 'wrong-type-targets',
      attack: 'wrong-type',
      description: 'targets.json, validly signed by the targets key, carries _type "timestamp".',
      repo: basicRepo(),
      build: { mutate: { targets: (signed) => (signed.type = 'timestamp') } },
      expect: 'reject',
    }),
    oneStep({
      name: 'malformed-timestamp-json',
      attack: 'malformed',
      description: 'timestamp.json is cut short by its last byte: not JSON.',
      repo: basicRepo(),
      build: { tamper: { timestamp: (bytes) => bytes.subarray(0, bytes.length - 1) } },
      expect: 'reject',
    }),
    oneStep({
      name: 'wrong-spec-version',
      attack: 'spec-version',
      description: 'timestamp.json, validly signed, has spec_version "2.0.0" (major version 2).',
      repo: basicRepo(),
      build: { mutate: { timestamp: (signed) => (signed.specVersion = '2.0.0') } },
      expect: 'reject',
    }),
  ];
}
