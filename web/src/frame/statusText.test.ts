import { describe, expect, it } from 'vitest';
import { storeAgent } from '../test/frameTestSupport';
import { agentSummary, announceStateChanges, updateNotice, workingAgents } from './statusText';

const now = 1_000_000;

describe('workingAgents', () => {
  it.each([
    ['a task and no output yet', { task: true }, true],
    ['output 7,999 ms old', { task: true, last: now - 7999 }, true],
    ['output exactly 8,000 ms old', { task: true, last: now - 8000 }, false],
    ['no task', { last: now - 10 }, false],
    ['an idle agent with a fresh task', { task: true, last: now - 10, idle: true }, false],
  ])('an agent with %s: %s', (_, setup: { task?: boolean; last?: number; idle?: boolean }, expected) => {
    const agent = storeAgent('a', setup.idle ? { state: { type: 'Idle' } } : {});
    const working = workingAgents(
      [agent],
      setup.task ? { a: now - 20_000 } : {},
      setup.last !== undefined ? { a: setup.last } : {},
      now,
    );
    expect(working.length === 1).toBe(expected);
  });
});

describe('agentSummary', () => {
  it.each([
    [[], 0, '0 agents · 0 working'],
    [[storeAgent('a')], 1, '1 agent · 1 working'],
    [[storeAgent('a'), storeAgent('b', { agent_type: 'Codex' })], 0, '2 agents (1 Claude, 1 Codex) · 0 working'],
    [[storeAgent('a'), storeAgent('b')], 0, '2 agents · 0 working'],
    [
      [
        storeAgent('a', { files_changed: 3 }),
        storeAgent('b', { files_changed: 1, agent_type: 'Codex' }),
        storeAgent('c', { files_changed: 5, git_status: 'Merged' }),
        storeAgent('d', { files_changed: 7, workspace_path: null }),
      ],
      1,
      '4 agents (3 Claude, 1 Codex) · 1 working · 4 files changed',
    ],
  ])('%#: %s', (agents, working, expected) => {
    expect(agentSummary(agents, working as number)).toBe(expected);
  });
});

describe('updateNotice', () => {
  const day = 86_400_000;
  it.each([
    ['idle', {}, null],
    ['error', {}, null],
    ['checking', {}, 'Checking for updates...'],
    ['downloading', { progress: 42 }, 'Downloading update... 42%'],
    ['ready', { readySince: now - day - 1 }, 'restart:Restart to update'],
    ['ready', { readySince: now - day }, 'Update ready — will install on restart'],
    ['ready', { readySince: null }, 'Update ready — will install on restart'],
  ] as const)('%s %j', (status, extra, expected) => {
    const notice = updateNotice({ status, progress: 0, readySince: null, ...extra }, now);
    const shown = notice === null ? null : notice.kind === 'restart' ? `restart:${notice.text}` : notice.text;
    expect(shown).toBe(expected);
  });
});

describe('announceStateChanges', () => {
  it('announces changes only for agents seen before, the last change winning', () => {
    const remembered = new Map<string, string>();
    const builder = storeAgent('a', { name: 'Builder' });
    const tester = storeAgent('b', { name: 'Tester' });
    expect(announceStateChanges(remembered, [builder])).toBeNull();
    expect(announceStateChanges(remembered, [builder, tester])).toBeNull();

    const idle = { ...builder, _state: 'idle' };
    expect(announceStateChanges(remembered, [idle, tester])).toBe('Builder is now finished');
    expect(announceStateChanges(remembered, [idle, tester])).toBeNull();

    const failed = { ...tester, _state: 'error' };
    const back = { ...idle, _state: 'init' };
    expect(announceStateChanges(remembered, [back, failed])).toBe('Tester is now encountered an error');
    expect(remembered.get('a')).toBe('init');
    expect(announceStateChanges(remembered, [{ ...back, _state: 'paused' }])).toBe('Builder is now paused');
  });
});
