import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { useDialogStore } from '../stores/dialogStore';
import { useToastStore } from '../stores/toastStore';
import { agentInfo, workspaceAgent } from '../test/agentFixtures';
import { addAgents, answerDialog, resetPageState } from '../test/pageFixtures';
import type { AgentInfo } from '../types/agent';
import type { PersistedAgent, SessionData } from '../types/records';
import { closeMessage, runCloseFlow, runRestartFlow } from './closeFlow';
import { SESSION_BUFFER_CHARACTERS, getSessionBuffers, lastCharacters } from './sessionBuffers';
import {
  MAX_AGENTS_RESUMED_WITHOUT_ASKING,
  RESTORED_BANNER,
  RESUME_CONCURRENCY,
  notStartedReason,
  runSessionRestore,
  resumeFailureChunk,
  resumeLogLine,
} from './sessionRestore';
import { removeFailedResume, retryResume } from './resumeFailures';
import { useResumeFailureStore } from '../stores/resumeFailureStore';
import { backendApi } from '../bridge/backendApi';
import { onPageFileSetAside } from '../bridge/pageFileRead';
import { AUTOSAVE_INTERVAL_MS, AUTOSAVE_SLICE_MS, autosaveOnce, holdAutosave, resetSessionSave } from './sessionSave';
import { QUIET_AFTER_ACTIVITY_MS, resetUserActivity } from '../lib/userActivity';
import { useSessionAutosave } from './useSessionAutosave';
import { renderHook } from '@testing-library/react';

// The update flow's install on quit, as each test sets it; none by default.
const updateOnQuit = vi.hoisted(() => ({ install: null as null | (() => Promise<void>) }));
vi.mock('../update/autoUpdater', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../update/autoUpdater')>()),
  installUpdateOnQuit: () => updateOnQuit.install?.() ?? Promise.resolve(),
}));

function saved(info: AgentInfo, extra: Partial<PersistedAgent> = {}): PersistedAgent {
  return { info, pid: 10, session_id: null, title: null, terminal_buffer: [], ...extra };
}

function session(agents: PersistedAgent[], chains: SessionData['chains'] = []): SessionData {
  return { agents, chains, saved_at: '2026-03-01T10:00:00+00:00' };
}

const store = () => useAgentStore.getState();
/** Lets every answered call finish. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const argsOf = (command: string) => memoryTransport.callsOf(command).map((call) => call.args);

beforeEach(() => {
  resetPageState();
  useResumeFailureStore.setState({ failures: [] });
  resetSessionSave();
  updateOnQuit.install = null;
  useToastStore.setState({ toasts: [] });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  memoryTransport.answer('get_preferences', () => ({ recentWorkspaces: ['/recent', '/repo'] }));
  memoryTransport.answer('get_available_agent_types', () => ['ClaudeCode', 'Codex']);
  memoryTransport.answer('cleanup_orphan_worktrees', () => null);
  memoryTransport.answer('persist_session', () => null);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('preferences and layouts set aside by the core', () => {
  it('tells the user once and answers the defaults the core gives from then on', async () => {
    const text =
      'preferences.json could not be read (not JSON, or nested deeper than 256 levels); it was set aside as ' +
      'preferences.unreadable-20261216T121500Z.json and the defaults are used';
    let reads = 0;
    memoryTransport.answer('get_preferences', () => (reads++ === 0 ? Promise.reject(text) : { theme: 'vorn' }));
    memoryTransport.answer('get_layouts', () => Promise.reject('Is a directory (os error 21)'));
    // A read before anyone listens: the notice waits for the listener.
    await expect(backendApi.getPreferences()).resolves.toEqual({ theme: 'vorn' });
    const heard: string[] = [];
    onPageFileSetAside((notice) => heard.push(notice));
    expect(heard).toEqual([text]);
    await expect(backendApi.getPreferences()).resolves.toEqual({ theme: 'vorn' });
    expect(heard).toEqual([text]);
    // Other failures are the caller's, as before.
    await expect(backendApi.getLayouts()).rejects.toBe('Is a directory (os error 21)');
    onPageFileSetAside(null);
  });
});

describe('session restore', () => {
  it('resumes saved agents in file order, a few at a time, with their screens, titles and a summary', async () => {
    const first = workspaceAgent('a', { name: 'Alpha' });
    const second = agentInfo({ id: 'b', name: 'Beta', agent_type: 'Codex' });
    const third = workspaceAgent('c', { name: 'Gamma', workspace_path: '/other', worktree_path: null });
    memoryTransport.answer('restore_session', () =>
      session(
        [
          saved(first, { session_id: '0123456789abcdef', title: 'Parser fix', terminal_buffer: ['old ', 'screen'] }),
          saved(second),
          saved(third),
        ],
        [
          {
            chain_id: 'x',
            predecessor_id: 'a',
            successor_config: { workspace: '/repo', instruction: 'i', name: 'n', agent_type: 'ClaudeCode' },
            status: 'Pending',
          },
        ],
      ),
    );
    let inFlight = 0;
    memoryTransport.answer('spawn_agent', async (args) => {
      inFlight++;
      expect(inFlight).toBeLessThanOrEqual(RESUME_CONCURRENCY);
      await Promise.resolve();
      inFlight--;
      if (args.agentId === 'c') throw 'Agent binary not found: claude CLI not found in PATH';
      store().addAgent(agentInfo({ id: String(args.agentId), workspace_path: (args.workspace as string) ?? null }));
      return null;
    });

    await runSessionRestore(() => true);

    expect(argsOf('spawn_agent')).toEqual([
      {
        workspace: '/repo',
        instruction: '',
        name: 'Alpha',
        agentType: 'ClaudeCode',
        resume: true,
        agentId: 'a',
        sessionId: '0123456789abcdef',
        worktreePath: '/repo/.worktrees/vorn/a',
      },
      { workspace: null, instruction: '', name: 'Beta', agentType: 'Codex', resume: true, agentId: 'b' },
      { workspace: '/other', instruction: '', name: 'Gamma', agentType: 'ClaudeCode', resume: true, agentId: 'c' },
    ]);
    expect(store().conversationBuffers.a.chunks).toEqual(['old ', 'screen', RESTORED_BANNER]);
    expect(RESTORED_BANNER).toBe('\r\n\x1b[0m\x1b[2m── Session restored ──\x1b[0m\r\n\r\n');
    expect(store().conversationBuffers.b).toBeUndefined();
    expect(store().conversationBuffers.c.chunks).toEqual([
      resumeFailureChunk('Agent binary not found: claude CLI not found in PATH'),
    ]);
    expect(store().agentTitles).toEqual({ a: 'Parser fix' });
    expect(store().chains).toHaveLength(1);
    expect(store().statusMessage).toBe('2 resumed, 1 could not be resumed');
    expect(store().isRestoring).toBe(false);
    expect(store().availableAgentTypes).toEqual(['ClaudeCode', 'Codex']);
    // Every saved agent is active for the clean-up, the failed one included.
    await vi.waitFor(() => expect(argsOf('cleanup_orphan_worktrees')).toHaveLength(1));
    expect(argsOf('cleanup_orphan_worktrees')[0]).toEqual({
      workspacePaths: ['/repo', '/recent', '/other'],
      activeAgentIds: ['a', 'b', 'c'],
    });
  });

  it('never has more than a few resumes under way, and starts them in file order', async () => {
    const ids = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];
    memoryTransport.answer('restore_session', () => session(ids.map((id) => saved(agentInfo({ id })))));
    let inFlight = 0;
    let most = 0;
    memoryTransport.answer('spawn_agent', async () => {
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 1));
      inFlight--;
      return null;
    });
    await runSessionRestore(() => true);
    expect(most).toBe(RESUME_CONCURRENCY);
    expect(argsOf('spawn_agent').map((args) => args.agentId)).toEqual(ids);
    expect(store().statusMessage).toBe('7 resumed');
  });

  it('lists agents resumed side by side in their saved order, whichever started first', async () => {
    const ids = ['a', 'b', 'c', 'd'];
    memoryTransport.answer('restore_session', () => session(ids.map((id) => saved(agentInfo({ id })))));
    memoryTransport.answer('spawn_agent', async (args) => {
      // Later agents start sooner.
      await new Promise((resolve) => setTimeout(resolve, 20 - 5 * ids.indexOf(String(args.agentId))));
      store().addAgent(agentInfo({ id: String(args.agentId) }));
      return null;
    });
    await runSessionRestore(() => true);
    expect(store().agents.map((agent) => agent.id)).toEqual(ids);
  });

  it('lists an agent whose resume failed with its reason; retry starts it again, remove asks first', async () => {
    const kept = workspaceAgent('w', { name: 'Worker' });
    const gone = workspaceAgent('v', { name: 'Gone' });
    const free = agentInfo({ id: 'f', name: 'Free' });
    memoryTransport.answer('restore_session', () =>
      session([saved(kept, { title: 'Parser fix' }), saved(gone), saved(free)]),
    );
    let failing = true;
    memoryTransport.answer('spawn_agent', (args) => {
      if (failing || args.agentId !== 'w') throw `Invalid path: /gone (${String(args.agentId)})`;
      store().addAgent(agentInfo({ id: String(args.agentId) }));
      return null;
    });
    memoryTransport.answer('remove_agent', () => null);
    await runSessionRestore(() => true);
    const failures = () => useResumeFailureStore.getState().failures;
    expect(failures().map((failure) => [failure.saved.info.id, failure.reason])).toEqual([
      ['w', 'Invalid path: /gone (w)'],
      ['v', 'Invalid path: /gone (v)'],
      ['f', 'Invalid path: /gone (f)'],
    ]);
    expect(store().statusMessage).toBe('3 could not be resumed');
    // Saves go on although nothing runs: the core writes the kept agents.
    autosaveOnce();
    expect(memoryTransport.callsOf('persist_session')).toHaveLength(1);

    await retryResume('w');
    expect(failures()).toHaveLength(3);
    failing = false;
    await retryResume('w');
    expect(failures().map((failure) => failure.saved.info.id)).toEqual(['v', 'f']);
    expect(store().agents.map((agent) => agent.id)).toEqual(['w']);
    expect(store().agentTitles).toEqual({ w: 'Parser fix' });

    // A workspace agent's work cannot be looked at while it does not run: removal asks. A free
    // one has nothing but its scratch folder.
    const removal = removeFailedResume('v');
    await settle();
    expect(useDialogStore.getState().current?.title).toBe('Could not check for uncommitted work');
    answerDialog(false);
    await removal;
    expect(memoryTransport.callsOf('remove_agent')).toHaveLength(0);
    const confirmed = removeFailedResume('v');
    await settle();
    answerDialog(true);
    await confirmed;
    await removeFailedResume('f');
    expect(argsOf('remove_agent')).toEqual([{ agentId: 'v' }, { agentId: 'f' }]);
    expect(failures()).toEqual([]);
  });

  it.each([
    ['Not Now', false, 0],
    ['Resume All', true, MAX_AGENTS_RESUMED_WITHOUT_ASKING + 1],
  ])('asks before starting more agents than it starts unasked (%s)', async (_, answer, started) => {
    const count = MAX_AGENTS_RESUMED_WITHOUT_ASKING + 1;
    memoryTransport.answer('restore_session', () =>
      session(Array.from({ length: count }, (_unused, index) => saved(agentInfo({ id: `a${index}` })))),
    );
    memoryTransport.answer('spawn_agent', () => null);
    const restore = runSessionRestore(() => true);
    await vi.waitFor(() => expect(useDialogStore.getState().current?.title).toBe('Resume Agents'));
    // Enter on the question as it appears keeps the agents waiting.
    expect(useDialogStore.getState().current?.focused).toBe('cancel');
    expect(memoryTransport.callsOf('spawn_agent')).toHaveLength(0);
    answerDialog(answer);
    await restore;
    expect(memoryTransport.callsOf('spawn_agent')).toHaveLength(started);
    const failures = useResumeFailureStore.getState().failures;
    expect(failures).toHaveLength(count - started);
    if (!answer) expect(failures[0].reason).toBe(notStartedReason(count));
  });

  it('writes the console lines the way they are documented', () => {
    expect(resumeLogLine(saved(workspaceAgent('a', { name: 'A' }), { session_id: '0123456789abcdef' }))).toBe(
      '[session-restore] A: --resume 01234567..., cwd=/repo/.worktrees/vorn/a',
    );
    expect(resumeLogLine(saved(agentInfo({ id: 'b', name: 'B' })))).toBe(
      '[session-restore] B: --continue, cwd=<free agent>',
    );
    expect(resumeFailureChunk('no')).toBe('\r\n\x1b[31m✗ Failed to resume: no\x1b[0m\r\n');
  });

  it.each([
    ['no session file', 'Session data is stale: No session file found', 0],
    ['an unreadable file', 'Corrupt session data: Failed to parse session file: missing field `saved_at`', 1],
  ])('without a session (%s) still cleans up orphans; only an unreadable file is reported', async (_, text, toasts) => {
    memoryTransport.answer('restore_session', () => Promise.reject(text));
    await runSessionRestore(() => true);
    expect(store().isRestoring).toBe(false);
    expect(store().statusMessage).toBeNull();
    expect(useToastStore.getState().toasts).toHaveLength(toasts);
    await vi.waitFor(() =>
      expect(argsOf('cleanup_orphan_worktrees')).toEqual([
        { workspacePaths: ['/recent', '/repo'], activeAgentIds: [] },
      ]),
    );
  });

  it('after a reload leaves the saved agents the core still runs as they are', async () => {
    memoryTransport.answer('restore_session', () =>
      session([saved(workspaceAgent('a'), { terminal_buffer: ['old screen'] }), saved(agentInfo({ id: 'b' }))]),
    );
    memoryTransport.answer('get_agents', () => [workspaceAgent('a')]);
    memoryTransport.answer('spawn_agent', () => null);
    await runSessionRestore(() => true);
    expect(argsOf('spawn_agent').map((args) => args.agentId)).toEqual(['b']);
    // Its screen is not put back over the output it goes on to write.
    expect(store().conversationBuffers.a).toBeUndefined();
    expect(store().statusMessage).toBe('1 resumed');
    await vi.waitFor(() => expect(argsOf('cleanup_orphan_worktrees')).toHaveLength(1));
    expect(argsOf('cleanup_orphan_worktrees')[0].activeAgentIds).toEqual(['a', 'b']);
  });

  it('stops resuming once the page has gone', async () => {
    let active = true;
    const ids = ['a', 'b', 'c', 'd', 'e', 'f'];
    memoryTransport.answer('restore_session', () => session(ids.map((id) => saved(agentInfo({ id })))));
    memoryTransport.answer('spawn_agent', () => {
      active = false;
      return null;
    });
    await runSessionRestore(() => active);
    // Only those already under way when the page went.
    expect(argsOf('spawn_agent')).toHaveLength(RESUME_CONCURRENCY);
    expect(store().statusMessage).toBeNull();
    expect(store().isRestoring).toBe(true);
    expect(argsOf('cleanup_orphan_worktrees')).toHaveLength(0);
  });
});

describe('session buffers', () => {
  it('takes the open terminal, else the closed screen, else the raw output', () => {
    addAgents(
      agentInfo({ id: 'open' }),
      agentInfo({ id: 'broken' }),
      agentInfo({ id: 'closed' }),
      agentInfo({ id: 'raw' }),
      agentInfo({ id: 'none' }),
    );
    window.__xterm_serialize_addons = {
      open: { serialize: () => 'SCREEN' },
      broken: {
        serialize: () => {
          throw new Error('gone');
        },
      },
    };
    act(() => {
      store().appendOutputChunks('broken', ['b1']);
      store().setTerminalSnapshot('closed', 'SNAP');
      store().appendOutputChunks('raw', ['r1', 'r2']);
    });
    expect(getSessionBuffers()).toEqual({ open: ['SCREEN'], broken: ['b1'], closed: ['SNAP'], raw: ['r1', 'r2'] });
    delete window.__xterm_serialize_addons;
  });

  it('keeps at most the last characters of each, from the start of a line', () => {
    const line = 'x'.repeat(99) + '\n';
    const lines = line.repeat(20_000); // 2,000,000 characters, more than the store keeps
    addAgents(agentInfo({ id: 'open' }), agentInfo({ id: 'closed' }), agentInfo({ id: 'raw' }));
    window.__xterm_serialize_addons = { open: { serialize: () => 'OLD\n' + lines } };
    act(() => {
      store().setTerminalSnapshot('closed', 'OLD\n' + lines);
      store().appendOutputChunks('raw', ['OLD\n', ...Array.from({ length: 4000 }, () => line.repeat(5))]);
    });
    const buffers = getSessionBuffers();
    for (const id of ['open', 'closed', 'raw']) {
      const text = buffers[id].join('');
      expect(text.length).toBeLessThanOrEqual(SESSION_BUFFER_CHARACTERS);
      expect(text.length).toBeGreaterThan(SESSION_BUFFER_CHARACTERS - line.length);
      expect(text.startsWith(line)).toBe(true);
      expect(lines.endsWith(text)).toBe(true);
    }
    delete window.__xterm_serialize_addons;
  });

  it.each([
    { chunks: ['ab', 'cd'], limit: 10, kept: ['ab', 'cd'] },
    { chunks: ['one\ntwo\n', 'three\n'], limit: 8, kept: ['three\n'] },
    { chunks: ['one\ntwo\n', 'three\n'], limit: 11, kept: ['two\n', 'three\n'] },
    // A single line longer than the limit is cut, never inside a surrogate pair.
    { chunks: ['abc\u{1F600}def'], limit: 4, kept: ['def'] },
    { chunks: ['abc\u{1F600}def'], limit: 5, kept: ['\u{1F600}def'] },
  ])('keeps $kept of $chunks within $limit', ({ chunks, limit, kept }) => {
    expect(lastCharacters(chunks, limit)).toEqual(kept);
  });
});

describe('autosave', () => {
  it('saves every 30 s while agents exist, skips during a restore, and saves once more after the last agent went', () => {
    vi.useFakeTimers();
    const hook = renderHook(() => useSessionAutosave());
    const saves = () => memoryTransport.callsOf('persist_session').length;

    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS);
    expect(saves()).toBe(0);
    addAgents(agentInfo({ id: 'a' }));
    act(() => store().setAgentTitle('a', 'T'));
    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS - 1);
    expect(saves()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(argsOf('persist_session')).toEqual([{ titles: { a: 'T' }, buffers: {} }]);

    act(() => store().setIsRestoring(true));
    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS);
    expect(saves()).toBe(1);
    act(() => store().setIsRestoring(false));
    hook.unmount();
    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS);
    expect(saves()).toBe(1);
  });

  it('gathers the terminals only while the user leaves the page alone, a turn at a time, and saves once all are in', () => {
    vi.useFakeTimers();
    addAgents(agentInfo({ id: 'a' }), agentInfo({ id: 'b' }), agentInfo({ id: 'c' }));
    // Taking a terminal's text takes a whole turn's share of time.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    const taken: string[] = [];
    const terminal = (id: string) => ({
      serialize: () => {
        clock += AUTOSAVE_SLICE_MS;
        taken.push(id);
        return `screen of ${id}`;
      },
    });
    window.__xterm_serialize_addons = { a: terminal('a'), b: terminal('b'), c: terminal('c') };
    const saves = () => memoryTransport.callsOf('persist_session').length;
    try {
      autosaveOnce();
      expect(taken).toEqual(['a']);
      // The user types: nothing more until the page has been left alone for a moment.
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'x' }));
      // A tick meanwhile starts no second save.
      autosaveOnce();
      vi.advanceTimersByTime(QUIET_AFTER_ACTIVITY_MS - 1);
      expect(taken).toEqual(['a']);
      vi.advanceTimersByTime(1);
      expect(taken).toEqual(['a', 'b']);
      expect(saves()).toBe(0);
      vi.advanceTimersToNextTimer();
      expect(taken).toEqual(['a', 'b', 'c']);
      // Sent in a turn of its own, with every terminal.
      expect(saves()).toBe(0);
      vi.advanceTimersToNextTimer();
      expect(argsOf('persist_session')).toEqual([
        { titles: {}, buffers: { a: ['screen of a'], b: ['screen of b'], c: ['screen of c'] } },
      ]);

      // The close flow takes over halfway: this save stops and sends nothing.
      autosaveOnce();
      holdAutosave(true);
      vi.advanceTimersByTime(QUIET_AFTER_ACTIVITY_MS);
      expect(saves()).toBe(1);
    } finally {
      delete window.__xterm_serialize_addons;
      resetUserActivity();
    }
  });

  it('saves an empty session once when the saved agents are gone, then stops', async () => {
    addAgents(agentInfo({ id: 'a' }));
    autosaveOnce();
    await settle();
    act(() => store().onAgentRemoved('a'));
    autosaveOnce();
    await settle();
    autosaveOnce();
    await settle();
    expect(memoryTransport.callsOf('persist_session')).toHaveLength(2);
  });
});

describe('close flow', () => {
  const running = (id: string, overrides: Partial<AgentInfo> = {}) => workspaceAgent(id, overrides);
  const idle = (id: string) => agentInfo({ id, state: { type: 'Idle' } });

  beforeEach(() => {
    memoryTransport.answer('exit_app', () => null);
    memoryTransport.answer('stop_agent', () => null);
    memoryTransport.answer('remove_agent', () => null);
    memoryTransport.answer('clear_session', () => null);
    memoryTransport.answer('get_diff', () => ({ changes: [] }));
    memoryTransport.answer('get_branch_diff', () => ({ changes: [] }));
  });

  async function dialogShown(): Promise<string> {
    await vi.waitFor(() => expect(useDialogStore.getState().current).not.toBeNull());
    return useDialogStore.getState().current!.message;
  }

  it('words the question by count', () => {
    expect(closeMessage(1)).toBe('1 agent is still running. What would you like to do?');
    expect(closeMessage(3)).toBe('3 agents are still running. What would you like to do?');
    expect(closeMessage(1, 1)).toBe(
      '1 agent is still running. 1 script run is still going and will be stopped. What would you like to do?',
    );
    expect(closeMessage(2, 3)).toBe(
      '2 agents are still running. 3 script runs are still going and will be stopped. What would you like to do?',
    );
  });

  it('with only idle agents saves without asking, installs a ready update, and exits', async () => {
    const order: string[] = [];
    updateOnQuit.install = async () => void order.push('install');
    memoryTransport.answer('persist_session', () => void order.push('save'));
    memoryTransport.answer('exit_app', () => void order.push('exit'));
    addAgents(idle('a'));
    await runCloseFlow();
    expect(order).toEqual(['save', 'install', 'exit']);
    expect(useDialogStore.getState().current).toBeNull();
  });

  it('the question counts the runs still going, which closing stops', async () => {
    addAgents(running('a'));
    const run = (id: string, health: string) => ({
      run_id: id,
      agent_id: 'a',
      command: 'npm run dev',
      cwd: '/w',
      health,
      detected_urls: [],
      retry_count: 0,
    });
    useAgentStore.getState().setRunProcess('a', run('r1', 'Running') as never);
    const flow = runCloseFlow();
    expect(await dialogShown()).toBe(closeMessage(1, 1));
    answerDialog(null);
    await flow;
  });

  it('"Save and Exit" saves, then stops every running agent and exits', async () => {
    addAgents(running('a'), running('b'), idle('c'));
    const flow = runCloseFlow();
    expect(await dialogShown()).toBe(closeMessage(2));
    expect(useDialogStore.getState().current).toMatchObject({
      title: 'Close Vorn',
      okLabel: 'Save and Exit',
      cancelLabel: 'Kill and Exit',
    });
    answerDialog(true);
    await flow;
    expect(memoryTransport.calls.map((call) => call.command).filter((name) => name !== 'get_diff')).toEqual([
      'persist_session',
      'stop_agent',
      'stop_agent',
      'exit_app',
    ]);
    expect(argsOf('stop_agent')).toEqual([{ agentId: 'a' }, { agentId: 'b' }]);
  });

  it('a restart asks as closing does, saves, prepares, stops the running agents, then restarts', async () => {
    const order: string[] = [];
    memoryTransport.answer('persist_session', () => void order.push('save'));
    memoryTransport.answer('stop_agent', (args) => void order.push(`stop ${String(args.agentId)}`));
    memoryTransport.answer('restart_app', () => void order.push('restart'));
    const prepare = async () => void order.push('install');
    addAgents(running('a'), idle('b'));

    for (const answer of [null, false]) {
      const refused = runRestartFlow(prepare);
      expect(await dialogShown()).toBe(closeMessage(1));
      expect(useDialogStore.getState().current).toMatchObject({
        title: 'Restart Vorn',
        okLabel: 'Save and Restart',
        cancelLabel: 'Cancel',
      });
      answerDialog(answer);
      expect(await refused).toBe(false);
      expect(order).toEqual([]);
    }

    const flow = runRestartFlow(prepare);
    await dialogShown();
    answerDialog(true);
    expect(await flow).toBe(true);
    expect(order).toEqual(['save', 'install', 'stop a', 'restart']);
    expect(memoryTransport.callsOf('clear_session')).toHaveLength(0);
    expect(memoryTransport.callsOf('exit_app')).toHaveLength(0);
  });

  it('a restart whose update cannot be put in place stops nothing', async () => {
    memoryTransport.answer('restart_app', () => null);
    addAgents(idle('b'));
    await expect(runRestartFlow(() => Promise.reject(new Error('read-only')))).rejects.toThrow('read-only');
    expect(memoryTransport.callsOf('persist_session')).toHaveLength(1);
    expect(memoryTransport.callsOf('stop_agent')).toHaveLength(0);
    expect(memoryTransport.callsOf('restart_app')).toHaveLength(0);
  });

  it('"Save and Exit" whose save fails says so and stays open', async () => {
    memoryTransport.answer('persist_session', () =>
      Promise.reject('Session data is stale: Failed to write session file: No space left on device (os error 28)'),
    );
    addAgents(running('a'));
    const flow = runCloseFlow();
    await dialogShown();
    answerDialog(true);
    await flow;
    expect(memoryTransport.callsOf('stop_agent')).toHaveLength(0);
    expect(memoryTransport.callsOf('exit_app')).toHaveLength(0);
    expect(useToastStore.getState().toasts[0].message).toContain('Could not save the session, so Vorn stays open');
  });

  it('"Kill and Exit" clears the session and removes only agents without uncommitted or unmerged work', async () => {
    memoryTransport.answer('get_diff', (args) => ({
      changes: args.agentId === 'dirty' ? [{ path: 'x' }] : [],
      total_insertions: 1,
      total_deletions: 0,
    }));
    memoryTransport.answer('get_branch_diff', (args) => ({
      changes: args.agentId === 'ahead' ? [{ path: 'y' }] : [],
      total_insertions: 1,
      total_deletions: 0,
    }));
    memoryTransport.answer('get_diff', (args) =>
      args.agentId === 'unreadable'
        ? Promise.reject('Worktree directory missing: /x')
        : { changes: args.agentId === 'dirty' ? [{ path: 'x' }] : [], total_insertions: 1, total_deletions: 0 },
    );
    addAgents(
      running('clean'),
      running('dirty'),
      running('ahead'),
      running('committed', { git_status: 'Committed' }),
      running('unreadable'),
      idle('rest'),
    );
    const flow = runCloseFlow();
    await dialogShown();
    answerDialog(false);
    await flow;
    expect(memoryTransport.callsOf('clear_session')).toHaveLength(1);
    expect(argsOf('remove_agent')).toEqual([{ agentId: 'clean' }]);
    // An agent whose changes could not be read is kept, not deleted on a guess.
    expect(
      argsOf('stop_agent')
        .map((args) => args.agentId)
        .sort(),
    ).toEqual(['ahead', 'committed', 'dirty', 'unreadable']);
    expect(memoryTransport.callsOf('persist_session')).toHaveLength(0);
    expect(memoryTransport.callsOf('exit_app')).toHaveLength(1);
  });

  it('a dismissed question saves nothing, keeps the program, and lets autosave go on', async () => {
    addAgents(running('a'));
    const flow = runCloseFlow();
    await dialogShown();
    answerDialog(null);
    await flow;
    expect(memoryTransport.calls.map((call) => call.command)).toEqual([]);
    autosaveOnce();
    await vi.waitFor(() => expect(memoryTransport.callsOf('persist_session')).toHaveLength(1));
  });

  it('holds autosave off while it works, so a stopped session is not saved empty', async () => {
    addAgents(running('a'));
    autosaveOnce();
    await vi.waitFor(() => expect(memoryTransport.callsOf('persist_session')).toHaveLength(1));
    let finishStop: () => void = () => undefined;
    memoryTransport.answer('stop_agent', () => new Promise<null>((resolve) => (finishStop = () => resolve(null))));
    const flow = runCloseFlow();
    await dialogShown();
    answerDialog(true);
    await vi.waitFor(() => expect(memoryTransport.callsOf('stop_agent')).toHaveLength(1));
    act(() => store().onAgentRemoved('a'));
    autosaveOnce();
    finishStop();
    await flow;
    expect(memoryTransport.callsOf('persist_session')).toHaveLength(2);
  });
});
