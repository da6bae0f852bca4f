import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { MERGE_ALL_STOPPED_TITLE, mergeAllCommitted, useMergeAllStore } from '../../stores/mergeAll';
import { workspaceAgent } from '../../test/agentFixtures';
import { answerDialogs, resetWith } from '../../test/panelFixtures';
import type { MergeAllSummary } from '../../types/git';
import { MergeAllNotice } from './MergeAllNotice';

afterEach(cleanup);

const committed = (id: string, name: string) => workspaceAgent(id, { name, git_status: 'Committed' });

/** Three committed agents; the core's run reports the status messages it saw at each merge. */
function start(summary: MergeAllSummary | string) {
  resetWith([committed('a1', 'Alice'), committed('a2', 'Bob'), committed('a3', 'Carol')]);
  useMergeAllStore.setState({ running: false, stop: null });
  const seen: Array<string | null> = [];
  memoryTransport.answer('merge_all_safe', () => {
    seen.push(useAgentStore.getState().statusMessage);
    if (typeof summary === 'string') throw summary;
    summary.merged.forEach((id, index) => {
      const name = useAgentStore.getState().agents.find((agent) => agent.id === id)?.name;
      memoryTransport.emit('merge-progress', { current: index + 1, total: 3, agent_name: name });
      seen.push(useAgentStore.getState().statusMessage);
    });
    return summary;
  });
  return seen;
}

describe('merge all committed agents', () => {
  it('asks first, says each merge in the status bar, and says where it stopped until dismissed', async () => {
    const seen = start({
      merged: ['a1'],
      failed: [['a2', 'Bob has merge conflicts']],
      skipped: [['a3', 'Skipped due to prior conflict (Carol)']],
    });
    render(<MergeAllNotice />);
    const dialogs = answerDialogs([true]);
    await act(() => mergeAllCommitted());
    dialogs.stop();

    expect(dialogs.asked.map((asked) => asked.okLabel)).toEqual(['Merge All']);
    expect(seen).toEqual(['Merging 3 committed agents...', 'Merged 1 of 3: Alice']);
    expect(useAgentStore.getState().statusMessage).toBe('Merge all stopped');
    const dialog = screen.getByRole('dialog', { name: MERGE_ALL_STOPPED_TITLE });
    expect(dialog.textContent).toContain('Merged 1 of 3. Stopped at Bob: Bob has merge conflicts. Not tried: Carol.');
    expect(useMergeAllStore.getState().running).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['every agent merged', { merged: ['a1', 'a2', 'a3'], failed: [], skipped: [] }, 'Merged 3 agents', null],
    ['a rejected call', 'Repository is busy', 'Merge all failed', 'Merge all failed: Repository is busy'],
  ])('%s', async (_name, summary, status, stop) => {
    start(summary as MergeAllSummary | string);
    const dialogs = answerDialogs([true]);
    await act(() => mergeAllCommitted());
    dialogs.stop();
    expect(useAgentStore.getState().statusMessage).toBe(status);
    expect(useMergeAllStore.getState().stop).toBe(stop);
  });

  it('a declined question merges nothing', async () => {
    start({ merged: [], failed: [], skipped: [] });
    const dialogs = answerDialogs([false]);
    await act(() => mergeAllCommitted());
    dialogs.stop();
    expect(memoryTransport.calls.some((call) => call.command === 'merge_all_safe')).toBe(false);
    expect(useMergeAllStore.getState().running).toBe(false);
  });
});
