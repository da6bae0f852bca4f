import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { agentInfo, workspaceAgent } from '../../test/agentFixtures';
import { FakeResizeObserver } from '../../test/fakeResizeObserver';
import { resetWith } from '../../test/panelFixtures';
import { GStackPanel } from './GStackPanel';

let answers: Array<() => unknown>;
beforeEach(() => {
  globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
  resetWith([workspaceAgent('a'), workspaceAgent('b'), agentInfo({ id: 'free' })]);
  answers = [];
  memoryTransport.answer('read_gstack_data', () => (answers.shift() ?? (() => ({ reviews: [], skillHistory: [] })))());
  memoryTransport.answer('write_pty', () => null);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const select = (agentId: string | null) => act(() => useAgentStore.getState().selectAgent(agentId));
const reads = () => memoryTransport.callsOf('read_gstack_data').map((call) => call.args);
const writes = () => memoryTransport.callsOf('write_pty').map((call) => call.args);
const reviews =
  (...skills: string[]) =>
  () => ({ reviews: skills.map((skill) => ({ skill })), skillHistory: [] });
const setState = (agentId: string, type: 'Init' | 'Idle') =>
  act(() => useAgentStore.getState().updateAgent(workspaceAgent(agentId, { state: { type } })));

describe('GStackPanel', () => {
  it.each([
    [null, 'Select an agent to see workflow'],
    ['free', 'Workspace agent required for gstack'],
  ])('agent %s shows its hint and reads nothing', (agentId, text) => {
    select(agentId);
    render(<GStackPanel />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(reads()).toEqual([]);
  });

  it('shows the status, the steps and the next step, and types the skills into the agent', async () => {
    answers.push(reviews('office-hours'));
    select('a');
    render(<GStackPanel />);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('ENG REVIEW NEEDED'));
    expect(reads()).toEqual([{ workspace: '/repo' }]);
    expect(screen.getByRole('button', { name: 'office hours: done' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'eng review: pending' })).toBeTruthy();
    expect(screen.getByText('Next: /plan-eng-review')).toBeTruthy();
    expect(screen.getByText('Required gate — architecture & tests')).toBeTruthy();

    fireEvent.click(screen.getByTitle('Run /plan-eng-review'));
    fireEvent.click(screen.getByRole('button', { name: 'ship: pending' }));
    fireEvent.click(screen.getByRole('button', { name: '/qa' }));
    expect(writes()).toEqual([
      { agentId: 'a', data: '/plan-eng-review\n' },
      { agentId: 'a', data: '/ship\n' },
      { agentId: 'a', data: '/qa\n' },
    ]);
  });

  it('says so when every step is recorded, and shows short labels when narrow', async () => {
    answers.push(
      reviews('office-hours', 'plan-ceo-review', 'plan-eng-review', 'plan-design-review', 'ship', 'land-and-deploy'),
    );
    select('a');
    const { container } = render(<GStackPanel />);
    await waitFor(() => expect(screen.getByText('All pipeline steps complete')).toBeTruthy());
    expect(screen.getByRole('status').textContent).toBe('READY TO SHIP');
    // At the panel's default width of 300 px the full labels would be cut: the short ones fit.
    act(() => FakeResizeObserver.resize(container.firstElementChild!, 300, 400));
    const labels = () => screen.getAllByRole('listitem').map((item) => item.textContent);
    expect(labels()).toEqual(['OH', 'CEO', 'ENG', 'DES', 'SHIP', 'LAND']);
    act(() => FakeResizeObserver.resize(container.firstElementChild!, 640, 400));
    expect(labels()).toEqual(['office hours', 'ceo review', 'eng review', 'design review', 'ship', 'land']);
  });

  it('reads again when the agent turns idle, keeps the records meanwhile, and shows a failure with Retry', async () => {
    answers.push(reviews('plan-eng-review'));
    select('a');
    render(<GStackPanel />);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('CLEARED'));

    let release!: () => void;
    answers.push(() => new Promise((_resolve, reject) => (release = () => reject('read reviews: Permission denied'))));
    setState('a', 'Idle');
    await waitFor(() => expect(reads()).toHaveLength(2));
    expect(screen.getByRole('status').textContent).toBe('CLEARED');
    await act(async () => release());
    await waitFor(() => expect(screen.getByText('read reviews: Permission denied')).toBeTruthy());
    expect(console.error).toHaveBeenCalledWith('[GStack] fetch error:', 'read reviews: Permission denied');

    answers.push(reviews('plan-eng-review', 'ship'));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('READY TO SHIP'));
    expect(reads()).toHaveLength(3);
  });

  it('does not read again for another agent of the same workspace in the same state', async () => {
    select('a');
    render(<GStackPanel />);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('NOT STARTED'));
    select('b');
    await act(async () => {});
    expect(reads()).toHaveLength(1);
  });
});
