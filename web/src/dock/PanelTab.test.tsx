import { act, cleanup, render, screen } from '@testing-library/react';
import type { IDockviewPanelHeaderProps } from 'dockview';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useAgentStore } from '../stores/agentStore';
import { agentInfo } from '../test/agentFixtures';
import { resetWith } from '../test/panelFixtures';
import { anyAgentWaiting, PanelTab } from './PanelTab';
import { getAgentStatus } from '../lib/agentStatus';
import type { StoreAgent } from '../types/agent';

beforeEach(() => {
  vi.useFakeTimers({ now: 1_750_000_000_000 });
  resetWith([agentInfo({ id: 'a' })]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function tabProps(id: string, title: string): IDockviewPanelHeaderProps {
  const api = { id, title, onDidTitleChange: () => ({ dispose: () => undefined }) };
  return {
    api,
    containerApi: { getPanel: () => undefined },
    params: {},
    tabLocation: 'header',
  } as unknown as IDockviewPanelHeaderProps;
}

const glows = () => screen.getByText('Agents').classList.contains('animate-glow-waiting');

it("the Agents tab starts to glow once an agent's unseen output has been quiet for the working window", () => {
  render(<PanelTab {...tabProps('agents', 'Agents')} />);
  act(() => useAgentStore.setState({ agentTaskStartedAt: { a: Date.now() - 10_000 } }));
  act(() => useAgentStore.getState().setLastOutputTime('a', Date.now()));
  expect(glows()).toBe(false);
  // Nothing in the store changes when the window runs out; the tab looks again by itself.
  act(() => vi.advanceTimersByTime(3_000));
  expect(glows()).toBe(false);
  act(() => vi.advanceTimersByTime(2));
  expect(glows()).toBe(true);
  act(() => useAgentStore.getState().acknowledgeAgent('a'));
  expect(glows()).toBe(false);
});

it('other tabs never glow', () => {
  act(() => useAgentStore.getState().setLastOutputTime('a', Date.now()));
  render(<PanelTab {...tabProps('chat', 'Chat')} />);
  act(() => vi.advanceTimersByTime(5_000));
  expect(screen.getByText('Chat').classList.contains('animate-glow-waiting')).toBe(false);
});

// Each case: the agent's state, whether it has a task, how long its output has been quiet (ms,
// null for none), whether it was seen; and whether its row shows that it waits.
it.each<[string, 'init' | 'idle' | 'error', boolean, number | null, boolean, boolean]>([
  ['a running task gone quiet, unseen', 'init', true, 5_000, false, true],
  ['the same, seen', 'init', true, 5_000, true, false],
  ['a task still printing', 'init', true, 1_000, false, false],
  ['output without a task (the "Ready" row)', 'init', false, 5_000, false, false],
  ['a finished program with unseen output, at once', 'idle', false, 10, false, true],
  ['a crashed program', 'error', true, 5_000, false, false],
  ['no output at all', 'init', true, null, false, false],
])('the tab glows exactly when the row waits: %s', (_name, state, task, quietFor, seen, waits) => {
  const now = Date.now();
  const agent = { ...agentInfo({ id: 'a' }), _state: state } as unknown as StoreAgent;
  const taskStartedAt: Record<string, number> = task ? { a: now - 20_000 } : {};
  const lastOutput: Record<string, number> = quietFor === null ? {} : { a: now - quietFor };
  const acknowledged = new Set(seen ? ['a'] : []);
  const row = getAgentStatus(state, taskStartedAt.a, lastOutput.a, now, seen);
  expect(row.dot).toBe(waits);
  expect(anyAgentWaiting([agent], acknowledged, lastOutput, taskStartedAt, now)).toBe(waits);
});
