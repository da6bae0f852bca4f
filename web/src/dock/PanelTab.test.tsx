import { act, cleanup, render, screen } from '@testing-library/react';
import type { IDockviewPanelHeaderProps } from 'dockview';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useAgentStore } from '../stores/agentStore';
import { agentInfo } from '../test/agentFixtures';
import { resetWith } from '../test/panelFixtures';
import { PanelTab } from './PanelTab';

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
  return { api, containerApi: { getPanel: () => undefined }, params: {}, tabLocation: 'header' } as unknown as IDockviewPanelHeaderProps;
}

const glows = () => screen.getByText('Agents').classList.contains('animate-glow-waiting');

it('the Agents tab starts to glow once an agent\'s unseen output has been quiet for the working window', () => {
  render(<PanelTab {...tabProps('agents', 'Agents')} />);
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
