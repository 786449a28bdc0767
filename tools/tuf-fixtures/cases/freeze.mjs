// Freeze: validly signed metadata past its expiry date.
import { basicRepo, oneStep } from '../lib/case_helpers.mjs';
import { EXPIRED } from '../lib/repo.mjs';

const ATTACK = 'freeze';

export function freezeCases() {
  const cases = [
    oneStep({
      name: 'freeze-root',
      attack: ATTACK,
      description: 'The trusted root (no newer root served) expired in 2020.',
      repo: basicRepo({ rootExpires: EXPIRED }),
      expect: 'reject',
    }),
  ];
  for (const role of ['timestamp', 'snapshot', 'targets']) {
    const repo = basicRepo();
    repo.expires[role] = EXPIRED;
    cases.push(oneStep({
      name: `freeze-${role}`,
      attack: ATTACK,
      description: `${role}.json expired in 2020.`,
      repo,
      expect: 'reject',
    }));
  }
  return cases;
}
