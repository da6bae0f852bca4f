// The review pipeline of the gstack skill pack as the panel reads it from the review records:
// the six steps, the other skills, the overall status and the recommended next step. Only the
// records' `skill` member counts.

export interface PipelineStep {
  skill: string;
  label: string;
  short: string;
}

export const PIPELINE_STEPS: readonly PipelineStep[] = [
  { skill: 'office-hours', label: 'office hours', short: 'OH' },
  { skill: 'plan-ceo-review', label: 'ceo review', short: 'CEO' },
  { skill: 'plan-eng-review', label: 'eng review', short: 'ENG' },
  { skill: 'plan-design-review', label: 'design review', short: 'DES' },
  { skill: 'ship', label: 'ship', short: 'SHIP' },
  { skill: 'land-and-deploy', label: 'land', short: 'LAND' },
];

export const OTHER_SKILL_GROUPS: ReadonlyArray<{ label: string; skills: readonly string[] }> = [
  { label: 'Review', skills: ['review', 'codex', 'autoplan'] },
  { label: 'QA', skills: ['qa', 'qa-only', 'browse', 'design-review'] },
  { label: 'Debug', skills: ['investigate', 'cso'] },
  { label: 'Deploy', skills: ['canary', 'benchmark'] },
  { label: 'Other', skills: ['office-hours', 'retro', 'learn'] },
];

/**
 * The skills the records name. A record without a `skill` text adds `undefined`: it names no
 * step but still counts as a record.
 */
export function doneSkills(reviews: readonly unknown[]): ReadonlySet<string | undefined> {
  return new Set(
    reviews.map((review) => {
      const skill = typeof review === 'object' && review !== null ? (review as { skill?: unknown }).skill : undefined;
      return typeof skill === 'string' ? skill : undefined;
    }),
  );
}

export type PipelineState = 'not-started' | 'eng-needed' | 'cleared' | 'ready';
export type PipelineColour = 'error' | 'waiting' | 'success';

export interface PipelineStatus {
  state: PipelineState;
  label: string;
  colour: PipelineColour;
}

export function pipelineStatus(reviews: readonly unknown[]): PipelineStatus {
  const done = doneSkills(reviews);
  if (done.size === 0) return { state: 'not-started', label: 'NOT STARTED', colour: 'error' };
  if (done.has('plan-eng-review')) {
    if (done.has('ship') || done.has('land-and-deploy'))
      return { state: 'ready', label: 'READY TO SHIP', colour: 'success' };
    return { state: 'cleared', label: 'CLEARED', colour: 'success' };
  }
  return { state: 'eng-needed', label: 'ENG REVIEW NEEDED', colour: 'waiting' };
}

export interface NextStep {
  skill: string;
  reason: string;
}

export function nextPipelineStep(reviews: readonly unknown[]): NextStep | null {
  const done = doneSkills(reviews);
  if (done.size === 0) return { skill: 'plan-ceo-review', reason: 'Start with scope & strategy' };
  const order: NextStep[] = [
    { skill: 'plan-eng-review', reason: 'Required gate — architecture & tests' },
    { skill: 'plan-ceo-review', reason: 'Recommended — scope & strategy' },
    { skill: 'plan-design-review', reason: 'UI/UX review (if applicable)' },
    { skill: 'ship', reason: 'All reviews cleared — ready to ship' },
    { skill: 'land-and-deploy', reason: 'Merge & verify production' },
  ];
  return order.find((step) => !done.has(step.skill)) ?? null;
}
