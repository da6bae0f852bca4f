import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { resetWith } from '../../test/panelFixtures';
import { MergeStashNotices, STASH_KEPT_TITLE } from './MergeStashNotices';
import { settle } from '../../test/scmTestSupport';

afterEach(cleanup);

function report(restored: boolean, message: string) {
  act(() =>
    memoryTransport.emit('merge-stash', {
      workspace_path: '/repo',
      agent_id: 'a1',
      stash_id: 'c0ffee',
      restored,
      files: restored ? [] : ['notes.txt'],
      message,
    }),
  );
}

describe('merge stash notices', () => {
  it('changes back in place are said in the status bar; changes kept in the stash stay said until dismissed, one at a time', async () => {
    resetWith([]);
    render(<MergeStashNotices />);
    await settle();
    report(true, 'Your uncommitted changes that were put aside for the merge are back');
    expect(useAgentStore.getState().statusMessage).toBe(
      'Your uncommitted changes that were put aside for the merge are back',
    );
    expect(screen.queryByRole('dialog')).toBeNull();

    report(false, 'kept in the stash as c0ffee; files left in conflict: notes.txt');
    report(false, 'a second one');
    expect(screen.getByRole('dialog', { name: STASH_KEPT_TITLE }).textContent).toContain('c0ffee');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(screen.getByRole('dialog', { name: STASH_KEPT_TITLE }).textContent).toContain('a second one');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
