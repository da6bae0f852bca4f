import { StrictMode } from 'react';
import { render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notifyAgentFinished, startEventBridge, useBackendEvents } from './eventBridge';
import { flushTerminalOutput } from '../bridge/outputFlow';
import { memoryTransport } from '../bridge/transport';
import { createAgentStore, useAgentStore, type AgentStoreHook } from './agentStore';
import { initialAgentState } from './agentStoreState';
import { agentRecord, runRecord } from '../test/agentFixtures';

const BRIDGE_EVENTS = [
  'agent-state-changed',
  'agent-output',
  'agent-spawned',
  'agent-removed',
  'git-status-changed',
  'agent-event',
  'run-output',
  'run-state-changed',
  'run-url-detected',
  'shell-output',
];

function listenerCounts(): number[] {
  return BRIDGE_EVENTS.map((event) => memoryTransport.listenerCount(event));
}

async function waitForBridge(count: number): Promise<void> {
  await vi.waitFor(() => expect(listenerCounts()).toEqual(BRIDGE_EVENTS.map(() => count)), { timeout: 5000 });
}

let pageHidden = false;

beforeEach(() => {
  pageHidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => pageHidden });
  memoryTransport.answer('plugin:notification|notify', () => null);
});

afterEach(() => {
  delete (document as { hidden?: boolean }).hidden;
});

describe('events reach the store', () => {
  let store: AgentStoreHook;
  let stop: () => void;

  beforeEach(async () => {
    store = createAgentStore();
    stop = startEventBridge(store);
    await waitForBridge(1);
    memoryTransport.emit('agent-spawned', agentRecord('a'));
    store.getState().setRunProcess('a', runRecord('r1', 'a'));
  });

  afterEach(() => stop());

  it.each<[string, string, unknown, (store: AgentStoreHook) => unknown, unknown]>([
    ['spawned', 'agent-spawned', agentRecord('b'), (s) => s.getState().agents.map((agent) => agent.id), ['a', 'b']],
    [
      'state change',
      'agent-state-changed',
      agentRecord('a', { state: { type: 'Idle' } }),
      (s) => s.getState().agents[0]._state,
      'idle',
    ],
    [
      'git status',
      'git-status-changed',
      agentRecord('a', { git_status: 'Merged' }),
      (s) => s.getState().agents[0].git_status,
      'Merged',
    ],
    [
      'output',
      'agent-output',
      { agent_id: 'a', data: 'hello' },
      (s) => s.getState().conversationBuffers.a.chunks,
      ['hello'],
    ],
    ['removal', 'agent-removed', { agent_id: 'a' }, (s) => s.getState().agents, []],
    [
      'title',
      'agent-event',
      { agent_id: 'a', event: { type: 'TitleInferred', title: 'Fix login' } },
      (s) => s.getState().agentTitles,
      { a: 'Fix login' },
    ],
    [
      'empty title',
      'agent-event',
      { agent_id: 'a', event: { type: 'TitleInferred', title: '' } },
      (s) => s.getState().agentTitles,
      {},
    ],
    [
      'skill',
      'agent-event',
      { agent_id: 'a', event: { type: 'SkillInvoked', skill: 'qa' } },
      (s) => s.getState().agentPendingSkill,
      { a: 'qa' },
    ],
    [
      'empty skill',
      'agent-event',
      { agent_id: 'a', event: { type: 'SkillInvoked', skill: '' } },
      (s) => s.getState().agentPendingSkill,
      {},
    ],
    [
      'generated text',
      'agent-event',
      { agent_id: 'a', event: { type: 'CommitMessageGenerated', message: 'm' } },
      (s) => s.getState().agentTitles,
      {},
    ],
    [
      'address of a run',
      'agent-event',
      { agent_id: 'r1', event: { type: 'UrlDetected', url: 'http://localhost:5173', port: 5173 } },
      (s) => s.getState().runProcesses.a.detected_urls,
      ['http://localhost:5173'],
    ],
    [
      'run output',
      'run-output',
      { agent_id: 'r1', data: 'ready' },
      (s) => s.getState().runOutputBuffers.r1.chunks,
      ['ready'],
    ],
    [
      'run health',
      'run-state-changed',
      { run_id: 'r1', agent_id: 'a', health: 'Stopped' },
      (s) => s.getState().runProcesses.a.health,
      'Stopped',
    ],
    [
      'run address',
      'run-url-detected',
      { run_id: 'r1', url: 'http://localhost:3000' },
      (s) => s.getState().runProcesses.a.detected_urls,
      ['http://localhost:3000'],
    ],
  ])('%s', (_name, event, payload, read, expected) => {
    memoryTransport.emit(event, payload);
    flushTerminalOutput();
    expect(read(store)).toEqual(expected);
  });

  it('records the arrival time of agent output as counted output', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_750_000_000_000);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'x' });
    flushTerminalOutput();
    vi.useRealTimers();
    expect(store.getState().agentLastOutput.a).toBe(1_750_000_000_000);
  });

  it('drops malformed payloads without touching the store', () => {
    const before = store.getState();
    for (const event of BRIDGE_EVENTS) {
      for (const payload of [null, 'text', {}, { agent_id: 5, data: 1, run_id: 2, event: 'x' }]) {
        expect(() => memoryTransport.emit(event, payload)).not.toThrow();
      }
    }
    flushTerminalOutput();
    expect(store.getState()).toBe(before);
  });
});

describe('the finished notification', () => {
  it('is sent through the notification facility for an idle agent while the page is hidden', async () => {
    const store = createAgentStore();
    const stop = startEventBridge(store);
    await waitForBridge(1);
    pageHidden = true;
    memoryTransport.emit('git-status-changed', agentRecord('a', { state: { type: 'Idle' } }));
    memoryTransport.emit('agent-state-changed', agentRecord('a', { name: 'Agent Otter', state: { type: 'Idle' } }));
    stop();
    await vi.waitFor(() => expect(memoryTransport.callsOf('plugin:notification|notify')).toHaveLength(1));
    expect(memoryTransport.callsOf('plugin:notification|notify')[0].args).toEqual({
      title: 'Vorn',
      body: 'Agent Otter has finished',
    });
  });

  it.each([
    ['visible, idle', false, { type: 'Idle' }],
    ['hidden, running', true, { type: 'Init' }],
    ['hidden, failed', true, { type: 'Error', message: 'x' }],
  ] as const)('is not sent when %s', async (_name, hidden, state) => {
    pageHidden = hidden;
    await notifyAgentFinished(agentRecord('a', { state }));
    expect(memoryTransport.callsOf('plugin:notification|notify')).toEqual([]);
  });

  it('swallows a refused notification', async () => {
    pageHidden = true;
    memoryTransport.answer('plugin:notification|notify', () => {
      throw 'notifications are off';
    });
    await expect(notifyAgentFinished(agentRecord('a', { state: { type: 'Idle' } }))).resolves.toBeUndefined();
  });
});

describe('agents the core already runs (a reloaded page)', () => {
  afterEach(() => memoryTransport.reset());

  it('are listed once the subscriptions stand, with changes and removals that came meanwhile', async () => {
    let answer: (agents: unknown) => void = () => undefined;
    memoryTransport.answer('get_agents', () => new Promise((resolve) => (answer = resolve)));
    const store = createAgentStore();
    const stop = startEventBridge(store);
    await waitForBridge(1);
    await vi.waitFor(() => expect(memoryTransport.callsOf('get_agents')).toHaveLength(1));
    // While the answer is on its way: one agent changes state, one is removed, one is spawned.
    memoryTransport.emit(
      'agent-state-changed',
      agentRecord('busy', { workspace_path: '/w/a', state: { type: 'Idle' } }),
    );
    memoryTransport.emit('agent-removed', { agent_id: 'gone' });
    memoryTransport.emit('agent-spawned', agentRecord('new', { workspace_path: '/w/b' }));
    answer([
      agentRecord('busy', { workspace_path: '/w/a' }),
      agentRecord('gone'),
      agentRecord('new', { workspace_path: '/w/b' }),
      agentRecord('free', { workspace_path: null }),
    ]);
    await vi.waitFor(() => expect(store.getState().agents.map((agent) => agent.id)).toEqual(['new', 'busy', 'free']));
    expect(store.getState().agents[1]._state).toBe('idle');
    expect(store.getState().workspaceOrder).toEqual(['/w/b', '/w/a']);
    // Output from then on reaches them.
    memoryTransport.emit('agent-output', { agent_id: 'busy', data: 'still here' });
    flushTerminalOutput();
    expect(store.getState().conversationBuffers.busy.chunks).toEqual(['still here']);
    // A later removal of an agent is not held against it.
    memoryTransport.emit('agent-removed', { agent_id: 'free' });
    memoryTransport.emit('agent-spawned', agentRecord('free', { workspace_path: null }));
    expect(store.getState().agents.map((agent) => agent.id)).toEqual(['new', 'busy', 'free']);
    stop();
  });

  it('are not listed when the core does not answer, or after the bridge stopped', async () => {
    const store = createAgentStore();
    const stop = startEventBridge(store);
    await waitForBridge(1);
    await vi.waitFor(() => expect(memoryTransport.callsOf('get_agents')).toHaveLength(1));
    expect(store.getState().agents).toEqual([]);
    stop();

    let answer: (agents: unknown) => void = () => undefined;
    memoryTransport.answer('get_agents', () => new Promise((resolve) => (answer = resolve)));
    const later = createAgentStore();
    const stopLater = startEventBridge(later);
    await vi.waitFor(() => expect(memoryTransport.callsOf('get_agents')).toHaveLength(2));
    stopLater();
    answer([agentRecord('a')]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(later.getState().agents).toEqual([]);
  });
});

describe('subscriptions', () => {
  it('leaves nothing behind when stopped before the subscriptions are confirmed', async () => {
    const release = memoryTransport.holdSubscriptions();
    const store = createAgentStore();
    const stop = startEventBridge(store);
    stop();
    release();
    // The confirmations arrive now; each is removed as soon as it exists, and none handles the
    // events that come before that.
    memoryTransport.emit('agent-spawned', agentRecord('late'));
    expect(store.getState().agents).toEqual([]);
    expect(listenerCounts()).toEqual(BRIDGE_EVENTS.map(() => 1));
    await waitForBridge(0);
  });

  it('removes the confirmed subscriptions when one fails and handles nothing', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    memoryTransport.failListen('run-url-detected', 'listen refused');
    const store = createAgentStore();
    startEventBridge(store);
    await vi.waitFor(() => expect(errors).toHaveBeenCalled());
    expect(listenerCounts()).toEqual(BRIDGE_EVENTS.map(() => 0));
    expect(String(errors.mock.calls[0])).toContain('listen refused');
  });

  it('keeps one set of subscriptions through the strict-mode remount and ends it at unmount', async () => {
    useAgentStore.setState(initialAgentState(new Set()));
    function Root() {
      useBackendEvents();
      return null;
    }
    const view = render(
      <StrictMode>
        <Root />
      </StrictMode>,
    );
    // An event sent while the subscriptions are being confirmed is handled once, and so is one
    // sent after.
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'early' });
    await waitForBridge(1);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'once' });
    flushTerminalOutput();
    expect(useAgentStore.getState().conversationBuffers.a.chunks).toEqual(['earlyonce']);

    view.rerender(
      <StrictMode>
        <Root />
      </StrictMode>,
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(listenerCounts()).toEqual(BRIDGE_EVENTS.map(() => 1));

    view.unmount();
    await waitForBridge(0);
    memoryTransport.emit('agent-output', { agent_id: 'a', data: 'after' });
    flushTerminalOutput();
    expect(useAgentStore.getState().conversationBuffers.a.chunks).toEqual(['earlyonce']);
  });
});
