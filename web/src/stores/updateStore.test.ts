import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INITIAL_UPDATE_FIELDS, UPDATE_TRANSITIONS, useUpdateStore, type UpdateStatus } from './updateStore';

const store = () => useUpdateStore.getState();
const STATUSES = Object.keys(UPDATE_TRANSITIONS) as UpdateStatus[];

// The action that moves the store to each status (setError and reset aside).
const MOVES: Array<[UpdateStatus, () => void]> = [
  ['checking', () => store().checkStarted()],
  ['available', () => store().updateFound({ version: '0.2.0' })],
  ['idle', () => store().noUpdate()],
  ['downloading', () => store().downloadStarted()],
  ['ready', () => store().downloadComplete()],
  ['installing', () => store().installStarted()],
];

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  useUpdateStore.setState(INITIAL_UPDATE_FIELDS);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_700_000_000_000);
});

afterEach(() => {
  vi.useRealTimers();
  warn.mockRestore();
});

describe('updateStore transitions', () => {
  // Every status against every move: allowed moves land, the others change nothing and warn.
  const pairs = STATUSES.flatMap((from) => MOVES.map(([to, act]) => [from, to, act] as const));
  it.each(pairs)('from %s, the move to %s', (from, to, act) => {
    useUpdateStore.setState({ status: from, error: 'earlier', progress: 40 });
    const before = store();
    act();
    if (UPDATE_TRANSITIONS[from].includes(to)) {
      expect(store().status).toBe(to);
      expect(warn).not.toHaveBeenCalled();
    } else {
      expect(store()).toBe(before);
      const note = to === 'idle' ? ' (noUpdate)' : '';
      expect(warn).toHaveBeenCalledWith(`updateStore: invalid transition ${from} → ${to}${note}`);
    }
  });

  it('sets the fields that go with each move', () => {
    useUpdateStore.setState({ error: 'earlier' });
    store().checkStarted();
    expect(store().error).toBeNull();
    store().updateFound({ version: '0.2.0', body: 'notes' });
    expect(store().updateInfo).toEqual({ version: '0.2.0', body: 'notes' });
    useUpdateStore.setState({ progress: 55 });
    store().downloadStarted();
    expect(store().progress).toBe(0);
    store().downloadProgress(37);
    expect(store().progress).toBe(37);
    store().downloadComplete();
    expect(store()).toMatchObject({ status: 'ready', progress: 100, readySince: 1_700_000_000_000 });
  });

  it('setError reaches "error" from every status; reset leaves it only from there', () => {
    for (const status of STATUSES) {
      useUpdateStore.setState({ status });
      store().setError('boom');
      expect(store()).toMatchObject({ status: 'error', error: 'boom' });
    }
    useUpdateStore.setState({ progress: 100, readySince: 5 });
    store().reset();
    expect(store()).toMatchObject({ status: 'idle', error: null, progress: 0, readySince: null });

    const before = store();
    store().reset();
    expect(store()).toBe(before);
    expect(warn).toHaveBeenCalledWith('updateStore: reset only valid from error, current: idle');
  });
});
