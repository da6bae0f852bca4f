import { describe, expect, it } from 'vitest';
import { droppingFailure, droppingThrow } from './failures';

describe('dropping a failure', () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['an answer passes', () => droppingFailure(Promise.resolve(0), 'stand-in'), 0],
    ['a rejection gives the stand-in', () => droppingFailure(Promise.reject(new Error('x')), 'stand-in'), 'stand-in'],
    ['a rejection without a stand-in gives undefined', () => droppingFailure(Promise.reject('x')), undefined],
    ['a value passes', async () => droppingThrow(() => false, true), false],
    ['a throw gives the stand-in', async () => droppingThrow(() => JSON.parse('{'), null), null],
    [
      'a throw without a stand-in gives undefined',
      async () =>
        droppingThrow(() => {
          throw new Error('refused');
        }),
      undefined,
    ],
  ])('%s', async (_name, drop, expected) => {
    await expect(drop()).resolves.toBe(expected);
  });
});
