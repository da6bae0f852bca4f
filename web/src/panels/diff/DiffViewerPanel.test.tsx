import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryTransport } from '../../bridge/transport';
import { resetWith } from '../../test/panelFixtures';
import { workspaceAgent } from '../../test/agentFixtures';
import { useAgentStore } from '../../stores/agentStore';
import { DiffViewerPanel, type DiffViewerPanelProps } from './DiffViewerPanel';

beforeEach(() => memoryTransport.reset());
afterEach(cleanup);

const DIFF = [
  'diff --git a/app.ts b/app.ts',
  '--- a/app.ts',
  '+++ b/app.ts',
  '@@ -1,3 +1,3 @@ start',
  ' keep',
  '-const a = 1;',
  '+const a = 2;',
  ' tail',
  '',
].join('\n');

const base: DiffViewerPanelProps = { panelAgentId: '', filePath: 'app.ts' };

describe('DiffViewerPanel', () => {
  it.each<[string, Partial<DiffViewerPanelProps>, string, Record<string, unknown>]>([
    [
      'a commit diff',
      { panelAgentId: 'a1', commitDiff: { workspacePath: '/repo', commitHash: 'abc123' } },
      'get_commit_file_diff',
      { workspacePath: '/repo', commitHash: 'abc123', filePath: 'app.ts' },
    ],
    [
      'a branch diff',
      { branchDiff: { workspacePath: '/repo', targetBranch: 'main' } },
      'get_workspace_branch_file_diff',
      { workspacePath: '/repo', filePath: 'app.ts', targetBranch: 'main' },
    ],
    ["an agent's file", { panelAgentId: 'a1' }, 'get_file_diff', { agentId: 'a1', filePath: 'app.ts' }],
  ])('loads %s from its command and shows the grid', async (_name, props, command, args) => {
    memoryTransport.answer(command, () => DIFF);
    render(<DiffViewerPanel {...base} {...props} />);
    expect(screen.getByText('Loading diff...')).toBeTruthy();
    const grid = await screen.findByTestId('diff-grid');
    expect(memoryTransport.calls.map((call) => [call.command, call.args])).toEqual([[command, args]]);

    // Rows in order: header, context, the removed line, its replacement right after, context.
    const cells = Array.from(grid.children).map((child) =>
      child.classList.contains('contents')
        ? Array.from(child.children).map((cell) => cell.textContent)
        : [child.textContent],
    );
    expect(cells).toEqual([
      ['@@ -1,3 +1,3 @@ start'],
      ['1', '1', ' ', 'keep'],
      ['2', '', '-', 'const a = 1;'],
      ['', '2', '+', 'const a = 2;'],
      ['3', '3', ' ', 'tail'],
    ]);
    // The changed word of the pair is marked on both sides; the rest is plain.
    const marked = Array.from(grid.querySelectorAll('span.rounded-\\[2px\\]')).map((span) => span.textContent);
    expect(marked).toEqual(['1;', '2;']);
  });

  it.each<[string, Partial<DiffViewerPanelProps>]>([
    ['without a file', { filePath: '', panelAgentId: 'a1' }],
    ['with neither source nor agent', {}],
  ])('shows "No diff available" at once %s, without a request', async (_name, props) => {
    render(<DiffViewerPanel {...base} {...props} />);
    await screen.findByText('No diff available');
    expect(memoryTransport.calls).toEqual([]);
  });

  it('treats an empty answer like a failure, and Retry sends the same request again', async () => {
    let answers = ['', DIFF];
    memoryTransport.answer('get_file_diff', () => answers.shift());
    render(<DiffViewerPanel {...base} panelAgentId="a1" />);
    fireEvent.click(await screen.findByText('Retry'));
    await screen.findByTestId('diff-grid');
    expect(memoryTransport.callsOf('get_file_diff').map((call) => call.args)).toEqual([
      { agentId: 'a1', filePath: 'app.ts' },
      { agentId: 'a1', filePath: 'app.ts' },
    ]);
    answers = [];
  });

  it('shows text without hunks raw: a binary notice, or "Binary files" after a hunk', async () => {
    memoryTransport.answer('get_file_diff', () => `${DIFF}Binary files a/x.png and b/x.png differ\n`);
    render(<DiffViewerPanel {...base} panelAgentId="a1" />);
    const raw = await screen.findByTestId('raw-diff');
    const lines = Array.from(raw.children);
    expect(lines.map((line) => line.className.includes('text-status-error'))).toContain(true);
    expect(within(raw).getByText('Binary files a/x.png and b/x.png differ')).toBeTruthy();
  });

  it('offers Copy only while text is selected', async () => {
    memoryTransport.answer('get_file_diff', () => DIFF);
    render(<DiffViewerPanel {...base} panelAgentId="a1" />);
    const grid = await screen.findByTestId('diff-grid');
    fireEvent.contextMenu(grid);
    const copy = within(screen.getByRole('menu')).getByRole('menuitem');
    expect(copy.textContent).toContain('Copy');
    expect(copy.getAttribute('aria-disabled')).toBe('true');
  });

  it('reloads when a parameter changes, and drops a late answer of the old request', async () => {
    let release: (text: string) => void = () => undefined;
    memoryTransport.answer('get_file_diff', (args) =>
      args.filePath === 'slow.ts' ? new Promise<string>((resolve) => (release = resolve)) : DIFF,
    );
    const { rerender } = render(<DiffViewerPanel {...base} panelAgentId="a1" filePath="slow.ts" />);
    rerender(<DiffViewerPanel {...base} panelAgentId="a1" filePath="app.ts" />);
    await screen.findByTestId('diff-grid');
    release('@@ -1 +1 @@\n-old\n+new\n');
    await waitFor(() => expect(memoryTransport.callsOf('get_file_diff')).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.getByText('@@ -1,3 +1,3 @@ start')).toBeTruthy();
    expect(screen.queryByText('@@ -1 +1 @@')).toBeNull();
  });
});

describe("an agent's file after a merge", () => {
  it('drops the diff from before the merge once the agent is merged', async () => {
    resetWith([workspaceAgent('a1')]);
    memoryTransport.answer('get_file_diff', () => DIFF);
    render(<DiffViewerPanel panelAgentId="a1" filePath="app.ts" />);
    await screen.findByTestId('diff-grid');
    act(() => useAgentStore.getState().updateAgent(workspaceAgent('a1', { git_status: 'Merged' })));
    expect(await screen.findByText('Merged into main')).toBeTruthy();
    expect(screen.queryByTestId('diff-grid')).toBeNull();
  });
});
