// Endless data: more bytes than the client may read.
import { basicRepo, multiStep, oneStep, TARGET, TARGET_BYTES } from '../lib/case_helpers.mjs';
import { timestampPaddedTo, TIMESTAMP_SIZE_CAP } from './good.mjs';

const ATTACK = 'endless-data';

export function endlessCases() {
  return [
    multiStep({
      name: 'endless-timestamp-oversize',
      attack: ATTACK,
      description: `A validly signed timestamp of ${TIMESTAMP_SIZE_CAP + 1} bytes (padding in an unrecognized member): one byte over the cap.`,
      repo: basicRepo(),
      steps: [{ expect: 'reject', files: timestampPaddedTo(TIMESTAMP_SIZE_CAP + 1) }],
    }),
    oneStep({
      name: 'endless-target-longer-than-listed',
      attack: ATTACK,
      description: 'The served target is the listed file followed by 64 more bytes.',
      repo: basicRepo(),
      build: { served: { [TARGET]: Buffer.from(TARGET_BYTES + 'x'.repeat(64)) } },
      expect: 'reject',
    }),
  ];
}
