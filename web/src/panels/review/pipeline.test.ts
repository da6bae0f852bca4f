import { describe, expect, it } from 'vitest';
import { nextPipelineStep, pipelineStatus } from './pipeline';

const records = (...skills: Array<string | undefined>) =>
  skills.map((skill) => (skill === undefined ? { note: 'x' } : { skill }));
const ALL = ['office-hours', 'plan-ceo-review', 'plan-eng-review', 'plan-design-review', 'ship', 'land-and-deploy'];

describe('review pipeline', () => {
  it.each([
    ['no records', [], 'NOT STARTED', 'not-started', 'plan-ceo-review', 'Start with scope & strategy'],
    [
      'office hours only',
      records('office-hours'),
      'ENG REVIEW NEEDED',
      'eng-needed',
      'plan-eng-review',
      'Required gate — architecture & tests',
    ],
    [
      'eng review only',
      records('plan-eng-review'),
      'CLEARED',
      'cleared',
      'plan-ceo-review',
      'Recommended — scope & strategy',
    ],
    [
      'eng review and ship',
      records('plan-eng-review', 'ship'),
      'READY TO SHIP',
      'ready',
      'plan-ceo-review',
      'Recommended — scope & strategy',
    ],
    [
      'eng review and land',
      records('plan-eng-review', 'land-and-deploy', 'plan-ceo-review'),
      'READY TO SHIP',
      'ready',
      'plan-design-review',
      'UI/UX review (if applicable)',
    ],
    [
      'all but ship and land',
      records('plan-eng-review', 'plan-ceo-review', 'plan-design-review'),
      'CLEARED',
      'cleared',
      'ship',
      'All reviews cleared — ready to ship',
    ],
    [
      'all but land',
      records(...ALL.slice(0, 5)),
      'READY TO SHIP',
      'ready',
      'land-and-deploy',
      'Merge & verify production',
    ],
    [
      'records without a skill',
      records(undefined, undefined),
      'ENG REVIEW NEEDED',
      'eng-needed',
      'plan-eng-review',
      'Required gate — architecture & tests',
    ],
    [
      'records that are no objects',
      [[], 3, null],
      'ENG REVIEW NEEDED',
      'eng-needed',
      'plan-eng-review',
      'Required gate — architecture & tests',
    ],
  ])('%s', (_name, reviews, label, state, nextSkill, reason) => {
    expect(pipelineStatus(reviews)).toMatchObject({ label, state });
    expect(nextPipelineStep(reviews)).toEqual({ skill: nextSkill, reason });
  });

  it('has no next step once all six steps are recorded', () => {
    expect(pipelineStatus(records(...ALL)).label).toBe('READY TO SHIP');
    expect(nextPipelineStep(records(...ALL))).toBeNull();
  });
});
