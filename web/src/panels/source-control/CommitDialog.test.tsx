import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { workspaceAgent } from '../../test/agentFixtures';
import { resetWith } from '../../test/panelFixtures';
import { CommitDialog, commitDialogTitle } from './CommitDialog';
import { deferred, emitAgentEvent, recordWindowEvents, settle } from '../../test/scmTestSupport';
import { GENERATION_LIMIT_MS, splitPrText, workspaceEventId } from './useGeneratedText';

beforeEach(() => {
  resetWith([workspaceAgent('a1'), workspaceAgent('a2')]);
  memoryTransport.answer('generate_commit_message', () => null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const box = () => screen.getByLabelText('Commit message') as HTMLTextAreaElement;
const commitButton = () => screen.getByRole('button', { name: 'Commit' }) as HTMLButtonElement;

describe('generated message', () => {
  it('asks for the text only once the subscription holds', async () => {
    const release = memoryTransport.holdSubscriptions();
    render(<CommitDialog agentId="a1" files={['src/a.ts']} onClose={() => {}} />);
    await settle();
    expect(memoryTransport.callsOf('generate_commit_message')).toHaveLength(0);
    release();
    await settle();
    expect(memoryTransport.callsOf('generate_commit_message')).toEqual([
      { command: 'generate_commit_message', args: { agentId: 'a1', files: ['src/a.ts'] } },
    ]);
  });

  it('fills the box with this agent’s text and ignores other agents and empty texts', async () => {
    render(<CommitDialog agentId="a1" onClose={() => {}} />);
    await settle();
    expect(screen.getByText('Claude is generating...')).toBeTruthy();
    emitAgentEvent('a2', { type: 'CommitMessageGenerated', message: 'not mine' });
    emitAgentEvent('a1', { type: 'CommitMessageGenerated', message: '   ' });
    expect(screen.getByText('Claude is generating...')).toBeTruthy();
    emitAgentEvent('a1', { type: 'CommitMessageGenerated', message: 'Fix the parser' });
    expect(box().value).toBe('Fix the parser');
  });

  it.each([
    ['a failure event', () => emitAgentEvent('a1', { type: 'CommitMessageFailed' })],
    ['a refused request', () => undefined],
  ])('%s ends generating with the note', async (_name, fail) => {
    if (_name === 'a refused request')
      memoryTransport.answer('generate_commit_message', () => Promise.reject('no agent'));
    render(<CommitDialog agentId="a1" onClose={() => {}} />);
    await settle();
    fail();
    await settle();
    expect(screen.getByText('Generation failed, write your own')).toBeTruthy();
    expect(box().value).toBe('');
  });

  it('after the time limit shows the empty box without a note; a late text still fills it', async () => {
    vi.useFakeTimers();
    render(<CommitDialog agentId="a1" onClose={() => {}} />);
    await settle();
    act(() => vi.advanceTimersByTime(GENERATION_LIMIT_MS - 1));
    expect(screen.queryByLabelText('Commit message')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(box().value).toBe('');
    expect(screen.queryByText('Generation failed, write your own')).toBeNull();
    emitAgentEvent('a1', { type: 'CommitMessageGenerated', message: 'Late but welcome' });
    expect(box().value).toBe('Late but welcome');
  });

  it('a text that arrives after the user took over is dropped', async () => {
    render(<CommitDialog agentId="a1" onClose={() => {}} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Write your own' }));
    fireEvent.change(box(), { target: { value: 'mine' } });
    emitAgentEvent('a1', { type: 'CommitMessageGenerated', message: 'generated' });
    expect(box().value).toBe('mine');
  });

  it('closing ends the subscriptions', async () => {
    const { unmount } = render(<CommitDialog agentId="a1" onClose={() => {}} />);
    await settle();
    expect(memoryTransport.listenerCount('agent-event')).toBe(1);
    unmount();
    expect(memoryTransport.listenerCount('agent-event')).toBe(0);
  });
});

describe('commit', () => {
  it.each([
    [1, 'Committed 1 file'],
    [0, 'Committed 0 files'],
    [3, 'Committed 3 files'],
  ])('files_changed %i reads "%s"; the message goes trimmed with the files', async (count, text) => {
    memoryTransport.answer('commit_changes', () => ({ hash: 'abc1234', message: 'm', files_changed: count }));
    const onClose = vi.fn();
    const onRefreshing = vi.fn();
    const events = recordWindowEvents('vorn:diff-refresh');
    render(<CommitDialog agentId="a1" files={['a.txt']} onClose={onClose} onRefreshing={onRefreshing} />);
    await settle();
    emitAgentEvent('a1', { type: 'CommitMessageGenerated', message: '  Add a  \n' });
    fireEvent.keyDown(box(), { key: 'Enter', ctrlKey: true });
    await settle();
    expect(memoryTransport.callsOf('commit_changes')[0].args).toEqual({
      agentId: 'a1',
      message: 'Add a',
      files: ['a.txt'],
    });
    expect(onRefreshing).toHaveBeenCalledWith(text);
    expect(useAgentStore.getState().statusMessage).toBe(text);
    expect(events.seen.map((event) => event.name)).toEqual(['vorn:diff-refresh']);
    expect(onClose).toHaveBeenCalled();
    events.stop();
  });

  it('does nothing while the message is blank or generation runs; a refusal stays in the dialog and reloads the list', async () => {
    memoryTransport.answer('commit_changes', () => Promise.reject('Nothing to commit: No changes to commit'));
    const events = recordWindowEvents('vorn:diff-refresh');
    const onClose = vi.fn();
    render(<CommitDialog agentId="a1" onClose={onClose} />);
    await settle();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Enter', ctrlKey: true });
    fireEvent.click(screen.getByRole('button', { name: 'Write your own' }));
    fireEvent.change(box(), { target: { value: '   ' } });
    expect(commitButton().disabled).toBe(true);
    fireEvent.change(box(), { target: { value: 'msg' } });
    fireEvent.click(commitButton());
    await settle();
    expect(memoryTransport.callsOf('commit_changes')).toHaveLength(1);
    expect(screen.getByRole('alert').textContent).toBe('Nothing to commit: No changes to commit');
    expect(onClose).not.toHaveBeenCalled();
    expect(box().value).toBe('msg');
    // The worktree may have been committed from outside: the list is read again.
    expect(events.seen.map((event) => event.name)).toEqual(['vorn:diff-refresh']);
    events.stop();
  });

  it('shows a spinner while committing and refuses a second commit', async () => {
    const answer = deferred<unknown>();
    memoryTransport.answer('commit_changes', () => answer.promise);
    render(<CommitDialog agentId="a1" onClose={() => {}} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Write your own' }));
    fireEvent.change(box(), { target: { value: 'msg' } });
    fireEvent.click(commitButton());
    fireEvent.keyDown(box(), { key: 'Enter', metaKey: true });
    await settle();
    expect(commitButton().disabled).toBe(true);
    expect(commitButton().querySelector('svg.animate-spin')).toBeTruthy();
    expect(memoryTransport.callsOf('commit_changes')).toHaveLength(1);
    answer.resolve({ hash: 'h', message: 'msg', files_changed: 1 });
    await settle();
  });

  it.each([
    [null, 'Commit Changes'],
    [[], 'Commit Changes'],
    [['a'], 'Commit 1 File'],
    [['a', 'b'], 'Commit 2 Files'],
  ])('title for files %j is "%s"', (files, title) => {
    expect(commitDialogTitle(files)).toBe(title);
  });
});

describe('text helpers', () => {
  it.each([
    ['Title\n\nBody line\n\nMore', 'Title', 'Body line\n\nMore'],
    ['Title\r\n\r\nBody', 'Title', 'Body'],
    ['Title\nSecond line', 'Title', 'Second line'],
    ['  Only a title  ', 'Only a title', ''],
    ['First\nSecond\n\nThird', 'First\nSecond', 'Third'],
  ])('splitPrText(%j)', (text, title, description) => {
    expect(splitPrText(text)).toEqual({ title, description });
  });

  it('names a workspace event with \\ / : replaced', () => {
    expect(workspaceEventId('C:\\work\\repo')).toBe('workspace-C--work-repo');
    expect(workspaceEventId('/home/u/repo')).toBe('workspace--home-u-repo');
  });
});
