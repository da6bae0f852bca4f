import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACKNOWLEDGED_STORAGE_KEY, createAgentStore, isAgentWorking, type AgentStore } from './agentStore';
import { trackTypedInput } from '../lib/typedInput';
import { MAX_CONVERSATION_CHARACTERS } from '../lib/agentUtils';
import { SESSION_BUFFER_CHARACTERS } from '../session/sessionBuffers';
import { agentRecord, runRecord } from '../test/agentFixtures';
import type { AgentInfo } from '../types/agent';
import { initialAgentState } from './agentStoreState';
import { initialListState } from './agentListState';
import { PER_AGENT_TASK_MEMBERS, initialTaskState } from './agentTaskState';
import { PER_AGENT_OUTPUT_MEMBERS, initialOutputState } from './agentOutputState';
import { initialRunState } from './agentRunState';
import { PER_AGENT_DETAILS_MEMBERS, initialDetailsState } from './agentDetailsState';
import { initialPageStatus } from './pageStatusState';

const T0 = 1_750_000_000_000;

function storedAcknowledged(): unknown {
  const raw = localStorage.getItem(ACKNOWLEDGED_STORAGE_KEY);
  return raw === null ? null : JSON.parse(raw);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('arrival of agents', () => {
  it('adds an agent once, from the record parked by an earlier state change', () => {
    const store = createAgentStore();
    const { addAgent, updateAgent } = store.getState();
    updateAgent(agentRecord('a', { state: { type: 'Init' }, name: 'first' }));
    updateAgent(agentRecord('a', { state: { type: 'Idle' }, name: 'later' }));
    expect(store.getState().agents).toEqual([]);
    addAgent(agentRecord('a', { state: { type: 'Init' }, name: 'spawned' }));
    addAgent(agentRecord('a', { name: 'again' }));

    const state = store.getState();
    expect(state.agents).toHaveLength(1);
    expect(state.agents[0]).toMatchObject({ name: 'later', _state: 'idle' });
    expect(state.pendingStateChanges).toEqual({});
    expect(state.workspaceOrder).toEqual(['c:/repo']);
  });

  it('replaces a known record at its position and reads its state', () => {
    const store = createAgentStore();
    const { addAgent, updateAgent } = store.getState();
    addAgent(agentRecord('a'));
    addAgent(agentRecord('b', { workspace_path: null }));
    addAgent(agentRecord('c', { workspace_path: 'c:/repo/' }));
    updateAgent(agentRecord('a', { state: { type: 'Error', message: 'boom' }, git_status: 'Committed' }));
    const [first] = store.getState().agents;
    expect(store.getState().agents.map((agent) => agent.id)).toEqual(['a', 'b', 'c']);
    expect(first).toMatchObject({ _state: 'error', _errorMessage: 'boom', git_status: 'Committed' });
    expect(store.getState().workspaceOrder).toEqual(['c:/repo']);
  });

  it('keeps the git members a record of a program’s end does not carry, and takes those it does', () => {
    const store = createAgentStore();
    const { addAgent, updateAgent } = store.getState();
    const pr = { git_status: 'PrCreated', pr_url: 'https://forge.test/pr/7', commit_hash: 'abc1234' } as const;
    addAgent(agentRecord('a', pr));
    // The end record: identity and state only (the core leaves the git members out).
    const ended = (id: string, state: AgentInfo['state']) => {
      const {
        source_branch: _s,
        worktree_branch: _w,
        git_status: _g,
        commit_hash: _c,
        pr_url: _p,
        pre_merge_hash: _m,
        merge_timestamp: _t,
        ...rest
      } = agentRecord(id, { state });
      return rest as AgentInfo;
    };
    updateAgent(ended('a', { type: 'Error', message: 'exit 1' }));
    expect(store.getState().agents[0]).toMatchObject({ ...pr, _state: 'error', _errorMessage: 'exit 1' });
    updateAgent(ended('a', { type: 'Idle' }));
    expect(store.getState().agents[0]).toMatchObject({ ...pr, _state: 'idle' });
    expect(store.getState().agents[0]._errorMessage).toBeUndefined();
    // A whole record still replaces them, a null included.
    updateAgent(agentRecord('a', { git_status: 'None', pr_url: null }));
    expect(store.getState().agents[0]).toMatchObject({ git_status: 'None', pr_url: null, commit_hash: null });
    // An end that overtakes the agent's arrival keeps the arriving record's git members too.
    updateAgent(ended('b', { type: 'Idle' }));
    addAgent(agentRecord('b', pr));
    expect(store.getState().agents[1]).toMatchObject({ ...pr, _state: 'idle' });
  });

  it('notifies nobody for an action that changes nothing', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.addAgent(agentRecord('a'));
    actions.setRunProcess('a', runRecord('r1', 'a', { detected_urls: ['http://localhost:3000'] }));
    actions.selectAgent('a');
    actions.acknowledgeAgent('a');
    const listener = vi.fn();
    store.subscribe(listener);

    actions.addAgent(agentRecord('a', { name: 'duplicate' }));
    actions.selectAgent('a');
    actions.acknowledgeAgent('a');
    actions.updateRunHealth('unknown-run', 'Stopped');
    actions.addRunUrl('unknown-run', 'http://x');
    actions.addRunUrl('r1', 'http://localhost:3000');
    actions.appendOutputChunks('a', []);
    actions.onAgentRemoved('never-seen');
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('output', () => {
  it('replaces only the changed members and keeps the others by identity', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.addAgent(agentRecord('a'));
    actions.appendOutput('b', 'b-out');
    actions.setTerminalSnapshot('a', 'screen');
    const before = store.getState();
    actions.appendOutput('a', 'a-out');
    const after = store.getState();

    expect(after).not.toBe(before);
    expect(after.conversationBuffers).not.toBe(before.conversationBuffers);
    expect(after.conversationBuffers.b).toBe(before.conversationBuffers.b);
    expect(after.agents).toBe(before.agents);
    expect(after.agentLastOutput).toBe(before.agentLastOutput);
    expect(before.conversationBuffers.a).toBeUndefined();
    expect(after.conversationBuffers.a.chunks).toEqual(['a-out']);
    // New output drops the snapshot; output of an agent without one leaves the map as it was.
    expect(after.terminalSnapshots).toEqual({});
    actions.appendOutput('b', 'more');
    expect(store.getState().terminalSnapshots).toBe(after.terminalSnapshots);
  });

  it('caps agent and run buffers at 5,000 chunks with running sequence numbers', () => {
    const store = createAgentStore();
    const actions = store.getState();
    for (let index = 0; index <= 5000; index++) {
      actions.appendOutput('a', `chunk ${index}`);
      actions.appendRunOutput('r', `chunk ${index}`);
    }
    for (const buffer of [store.getState().conversationBuffers.a, store.getState().runOutputBuffers.r]) {
      expect(buffer.chunks).toHaveLength(5000);
      expect(buffer.chunks[0]).toBe('chunk 1');
      expect(buffer.start).toBe(1);
    }
  });

  it("keeps less of an agent's conversation than of a run: its terminal holds the rest", () => {
    const store = createAgentStore();
    const actions = store.getState();
    const chunk = 'x'.repeat(10_000);
    for (let index = 0; index < 150; index++) {
      actions.appendOutput('a', chunk);
      actions.appendRunOutput('r', chunk);
    }
    const characters = (chunks: readonly string[]) => chunks.reduce((sum, each) => sum + each.length, 0);
    const conversation = characters(store.getState().conversationBuffers.a.chunks);
    expect(conversation).toBeLessThanOrEqual(MAX_CONVERSATION_CHARACTERS);
    expect(conversation).toBeGreaterThan(MAX_CONVERSATION_CHARACTERS - chunk.length);
    // More than the session saves of it.
    expect(conversation).toBeGreaterThan(SESSION_BUFFER_CHARACTERS);
    expect(characters(store.getState().runOutputBuffers.r.chunks)).toBe(150 * chunk.length);
  });
});

describe('tasks, counted output and acknowledgement', () => {
  it.each([
    ['2,999 ms after the last counted output moves the time on', 2999, T0 + 2999],
    ['3,001 ms after it, with no task since, leaves it', 3001, T0],
  ])('%s', (_name, delay, expected) => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.setAgentTask('a', 'do it');
    actions.setLastOutputTime('a', T0);
    actions.appendOutput('a', 'late');
    actions.setLastOutputTime('a', T0 + delay);
    expect(store.getState().agentLastOutput.a).toBe(expected);
    expect(store.getState().conversationBuffers.a.chunks).toEqual(['late']);
  });

  it('counts output after a silence when a task was submitted since', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.setAgentTask('a', 'first');
    actions.setLastOutputTime('a', T0);
    vi.setSystemTime(T0 + 10_000);
    actions.setAgentTask('a', 'second');
    actions.setLastOutputTime('a', T0 + 10_500);
    expect(store.getState().agentLastOutput.a).toBe(T0 + 10_500);
  });

  it('un-acknowledges an agent at the first output of a new task, in storage too', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.acknowledgeAgent('a');
    expect(storedAcknowledged()).toEqual(['a']);
    actions.setAgentTask('a', 'build it');
    expect(store.getState().acknowledgedAgents.has('a')).toBe(true);
    actions.setLastOutputTime('a', T0 + 10);
    expect(store.getState().acknowledgedAgents.has('a')).toBe(false);
    expect(storedAcknowledged()).toEqual([]);
  });

  it.each<[string, (actions: AgentStore) => void, number, boolean, boolean]>([
    // name, set-up, time of selection after T0, task cleared, acknowledged
    [
      'a finished task (last output 3,001 ms ago)',
      (a) => {
        a.setAgentTask('a', 't');
        a.setLastOutputTime('a', T0);
      },
      3001,
      true,
      true,
    ],
    [
      'a running task (last output 2,000 ms ago)',
      (a) => {
        a.setAgentTask('a', 't');
        a.setLastOutputTime('a', T0);
      },
      2000,
      false,
      false,
    ],
    [
      'an idle agent with counted output',
      (a) => {
        a.setAgentTask('a', 't');
        a.setLastOutputTime('a', T0);
        a.updateAgent(agentRecord('a', { state: { type: 'Idle' } }));
      },
      1000,
      true,
      true,
    ],
    [
      'an idle agent that never had counted output',
      (a) => {
        a.updateAgent(agentRecord('a', { state: { type: 'Idle' } }));
      },
      1000,
      true,
      false,
    ],
  ])('selecting %s', (_name, setUp, after, taskCleared, acknowledged) => {
    const store = createAgentStore();
    store.getState().addAgent(agentRecord('a'));
    setUp(store.getState());
    vi.setSystemTime(T0 + after);
    store.getState().selectAgent('a');
    const state = store.getState();
    expect(state.selectedAgentId).toBe('a');
    expect(state.agentTasks.a === undefined).toBe(taskCleared);
    expect(state.acknowledgedAgents.has('a')).toBe(acknowledged);
    expect(storedAcknowledged() ?? []).toEqual(acknowledged ? ['a'] : []);
  });

  it('keeps the last-output time through an idle update and is working until the window passes', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.addAgent(agentRecord('a'));
    actions.setAgentTask('a', 'work');
    const working = () => {
      const state = store.getState();
      return isAgentWorking(state.agents[0], state.agentTaskStartedAt, state.agentLastOutput);
    };
    vi.setSystemTime(T0 + 60_000);
    expect(working()).toBe(true); // a task without any output stays working while the process runs
    actions.setLastOutputTime('a', T0 + 60_000);
    vi.setSystemTime(T0 + 63_001);
    expect(working()).toBe(false);

    actions.updateAgent(agentRecord('a', { state: { type: 'Idle' } }));
    const state = store.getState();
    expect(state.agentTasks).toEqual({});
    expect(state.agentTaskStartedAt).toEqual({});
    expect(state.agentLastOutput.a).toBe(T0 + 60_000);
  });

  it('acknowledgeAll stores the set even when nothing was added', () => {
    const store = createAgentStore();
    store.getState().addAgent(agentRecord('a'));
    store.getState().addAgent(agentRecord('b'));
    store.getState().acknowledgeAll();
    expect(storedAcknowledged()).toEqual(['a', 'b']);
    localStorage.clear();
    store.getState().acknowledgeAll();
    expect(storedAcknowledged()).toEqual(['a', 'b']);
  });
});

describe('skills', () => {
  it('resolves a named skill with the reported one and parks further reports', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.setAgentTask('a', '/review-pr please');
    expect(store.getState().agentSkill.a).toBe('review-pr');
    actions.addPendingSkill('a', 'review');
    actions.addPendingSkill('a', 'qa');
    const state = store.getState();
    expect(state.agentSkill.a).toBe('review');
    expect(state.agentPendingSkill.a).toBe('qa');
    expect(state.agentAwaitingSkillResolution.a).toBe(false);
  });

  it.each([
    ['yes', 'ship'],
    ['', 'ship'],
    ['thanks', 'review'],
  ])('the task line %j shows %s and clears the pending skill', (line, shown) => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.setAgentTask('a', '/review');
    actions.addPendingSkill('a', 'review');
    actions.addPendingSkill('a', 'ship');
    actions.setAgentTask('a', line);
    expect(store.getState().agentSkill.a).toBe(shown);
    expect(store.getState().agentPendingSkill.a).toBeNull();
  });
});

describe('removal', () => {
  it('forgets everything kept for the agent and nothing of the others', () => {
    const store = createAgentStore();
    const actions = store.getState();
    for (const id of ['a', 'b']) {
      actions.addAgent(agentRecord(id));
      actions.appendOutput(id, 'out');
      actions.setAgentTask(id, '/qa');
      actions.setLastOutputTime(id, T0);
      actions.addPendingSkill(id, 'qa');
      actions.addPendingSkill(id, 'later');
      actions.setAgentTitle(id, 'title');
      actions.addTempFile(id, `/tmp/vorn-${id}.png`);
      actions.setTerminalSnapshot(id, 'screen');
      actions.setRunProcess(id, runRecord(`old-${id}`, id));
      actions.appendRunOutput(`old-${id}`, 'old run');
      actions.setRunProcess(id, runRecord(`run-${id}`, id));
      actions.appendRunOutput(`run-${id}`, 'run');
      actions.acknowledgeAgent(id);
    }
    actions.updateDiffSummaries({ a: { insertions: 1, deletions: 2 }, b: { insertions: 3, deletions: 4 } });
    actions.updateAgent(agentRecord('ghost'));
    actions.selectAgent('a');
    trackTypedInput('a', 'half typed');

    actions.onAgentRemoved('a');
    actions.onAgentRemoved('ghost');
    const state = store.getState();
    const perAgent = [
      state.conversationBuffers,
      state.agentTasks,
      state.agentTaskStartedAt,
      state.agentLastOutput,
      state.agentSkill,
      state.agentPendingSkill,
      state.agentAwaitingSkillResolution,
      state.agentTitles,
      state.agentTempFiles,
      state.agentDiffSummary,
      state.runProcesses,
      state.terminalSnapshots,
    ];
    for (const member of perAgent) expect(Object.keys(member)).toEqual(['b']);
    expect(Object.keys(state.runOutputBuffers).sort()).toEqual(['old-b', 'run-b']);
    expect(Object.keys(state.runOwners).sort()).toEqual(['old-b', 'run-b']);
    expect(state.pendingStateChanges).toEqual({});
    expect(state.agents.map((agent) => agent.id)).toEqual(['b']);
    expect(state.selectedAgentId).toBeNull();
    expect(storedAcknowledged()).toEqual(['b']);
    expect(trackTypedInput('a', '\r')).toBe('');
  });
});

describe('runs', () => {
  it('updates health and adds each address once on the record carrying the run id', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.setRunProcess('a', runRecord('r1', 'a'));
    actions.setRunProcess('b', runRecord('r2', 'b'));
    const other = store.getState().runProcesses.b;
    actions.updateRunHealth('r1', 'Stopped');
    actions.addRunUrl('r1', 'http://localhost:5173');
    actions.addRunUrl('r1', 'http://localhost:5173');
    expect(store.getState().runProcesses.a).toMatchObject({
      health: 'Stopped',
      detected_urls: ['http://localhost:5173'],
    });
    expect(store.getState().runProcesses.b).toBe(other);
  });

  it('puts an address continued after a pause in place of what the pause reported', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.setRunProcess('a', runRecord('r1', 'a'));
    actions.addRunUrl('r1', 'http://localhost:80');
    actions.addRunUrl('r1', 'http://localhost:9000');
    actions.addRunUrl('r1', 'http://localhost:8080/', 'http://localhost:80');
    expect(store.getState().runProcesses.a?.detected_urls).toEqual(['http://localhost:8080/', 'http://localhost:9000']);
  });
});

describe('page-wide members', () => {
  it('names free agents in sequence and starts again with a new store', () => {
    const store = createAgentStore();
    const names = [1, 2, 3].map(() => store.getState().getNextAgentName());
    expect(names).toEqual(['Free Agent', 'Free Agent 2', 'Free Agent 3']);
    expect(createAgentStore().getState().getNextAgentName()).toBe('Free Agent');
  });

  it('toggles collapsed workspaces and the palette', () => {
    const store = createAgentStore();
    const actions = store.getState();
    actions.toggleWorkspaceCollapse('c:/repo');
    expect([...store.getState().collapsedWorkspaces]).toEqual(['c:/repo']);
    actions.toggleWorkspaceCollapse('c:/repo');
    expect(store.getState().collapsedWorkspaces.size).toBe(0);
    actions.toggleCommandPalette();
    expect(store.getState().commandPaletteOpen).toBe(true);
  });

  it.each([
    ['not JSON', '{oops', [], ['x']],
    ['not an array', '{"a":1}', [], ['x']],
    ['a list of ids', '["a","b"]', ['a', 'b'], ['a', 'b', 'x']],
  ])('reads a stored acknowledged set that is %s', (_name, stored, initial, afterChange) => {
    localStorage.setItem(ACKNOWLEDGED_STORAGE_KEY, stored);
    const store = createAgentStore();
    expect([...store.getState().acknowledgedAgents]).toEqual(initial);
    store.getState().acknowledgeAgent('x');
    expect(storedAcknowledged()).toEqual(afterChange);
  });
});

describe('jobs', () => {
  it('holds every member in exactly one job, and forgets an agent only by members it has', () => {
    const jobs = [
      initialListState(),
      initialTaskState(new Set()),
      initialOutputState(),
      initialRunState(),
      initialDetailsState(),
      initialPageStatus(),
    ].map((job) => Object.keys(job));
    const members = jobs.flat();
    expect(new Set(members).size).toBe(members.length);
    expect(members.sort()).toEqual(Object.keys(initialAgentState(new Set())).sort());
    const perAgent: readonly string[] = [
      ...PER_AGENT_TASK_MEMBERS,
      ...PER_AGENT_OUTPUT_MEMBERS,
      ...PER_AGENT_DETAILS_MEMBERS,
    ];
    expect(perAgent.every((member) => members.includes(member))).toBe(true);
  });
});
