import { describe, expect, it } from 'vitest';
import { findNextUnread, formatElapsed, getAgentStatus, workspaceDisplayName, type AgentStatus } from './agentStatus';

describe('formatElapsed', () => {
  it.each([
    [-5, '0s'],
    [0, '0s'],
    [59.9, '59s'],
    [60, '1m 0s'],
    [75, '1m 15s'],
    [3599, '59m 59s'],
    [3600, '1h 0m'],
    [3725, '1h 2m'],
    [90061, '25h 1m'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});

describe('getAgentStatus', () => {
  const NOW = 1_000_000_000;
  const ago = (ms: number) => NOW - ms;
  const status = (
    label: AgentStatus['label'],
    elapsed: string | null,
    colorRole: AgentStatus['colorRole'],
    dot: boolean,
  ) => ({
    label,
    elapsed,
    colorRole,
    dot,
  });

  it.each<[string, string, number | undefined, number | undefined, boolean, AgentStatus]>([
    ['error wins over any times', 'error', ago(75_000), ago(500), false, status('Error', null, 'error', false)],
    ['idle with unseen output', 'idle', ago(75_000), ago(10_000), false, status('Done', null, 'dimmed', true)],
    ['idle, acknowledged', 'idle', ago(75_000), ago(10_000), true, status('Done', null, 'dimmed', false)],
    ['idle without output', 'idle', undefined, undefined, false, status('Done', null, 'dimmed', false)],
    ['running without a task, printing', 'init', undefined, ago(100), false, status('Ready', null, 'dimmed', false)],
    [
      'task 75 s ago, output 1 s ago',
      'init',
      ago(75_000),
      ago(1_000),
      false,
      status('Working', '1m 15s', 'working', false),
    ],
    [
      'output exactly 3 s old is still recent',
      'init',
      ago(10_000),
      ago(3_000),
      false,
      status('Working', '10s', 'working', false),
    ],
    ['task started, no output yet', 'init', ago(5_500), undefined, false, status('Working', '5s', 'working', false)],
    [
      'output 4 s old: complete, task start to output',
      'init',
      ago(79_000),
      ago(4_000),
      false,
      status('Complete', '1m 15s', 'waiting', true),
    ],
    [
      'complete and acknowledged',
      'init',
      ago(79_000),
      ago(4_000),
      true,
      status('Complete', '1m 15s', 'waiting', false),
    ],
    [
      'output before the task start counts as 0 s',
      'init',
      ago(5_000),
      ago(9_000),
      false,
      status('Complete', '0s', 'waiting', true),
    ],
  ])('%s', (_name, state, taskStart, lastOutput, acknowledged, expected) => {
    expect(getAgentStatus(state, taskStart, lastOutput, NOW, acknowledged)).toEqual(expected);
  });
});

describe('findNextUnread', () => {
  const NOW = 50_000;
  const agents = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  // b and d finished a task more than 3 s ago; c is still printing; a never had a task.
  const lastOutput = { a: NOW - 10_000, b: NOW - 10_000, c: NOW - 1_000, d: NOW - 5_000 };
  const tasks = { b: 1, c: 1, d: 1 };

  it.each<[string, string | null, 'next' | 'prev', string[], boolean, string | null]>([
    ['nothing selected: the first unread in list order', null, 'next', [], true, 'b'],
    ['next after b wraps past c to d', 'b', 'next', [], true, 'd'],
    ['next after d wraps around to b', 'd', 'next', [], true, 'b'],
    ['prev from a wraps to d', 'a', 'prev', [], true, 'd'],
    ['the selected agent as the only unread one is answered last', 'b', 'next', ['d'], true, 'b'],
    ['a selected id not in the list starts before the first agent', 'zz', 'next', [], true, 'b'],
    ['a selected id not in the list, backwards', 'zz', 'prev', [], true, 'd'],
    ['everything acknowledged gives null', 'a', 'next', ['b', 'd'], true, null],
    ['without the task map, a counts too', 'd', 'next', [], false, 'a'],
  ])('%s', (_name, selected, direction, acknowledged, withTasks, expected) => {
    expect(
      findNextUnread(
        agents,
        new Set(acknowledged),
        lastOutput,
        selected,
        direction,
        withTasks ? tasks : undefined,
        NOW,
      ),
    ).toBe(expected);
  });

  it('answers null for an empty list', () => {
    expect(findNextUnread([], new Set(), {}, null, 'next', undefined, NOW)).toBeNull();
  });
});

describe('workspaceDisplayName', () => {
  it.each([
    ['/home/me/project', 'project'],
    ['/home/me/project/', 'project'],
    ['C:\\code\\app\\', 'app'],
    ['/', '/'],
  ])('%s shows as %s', (path, name) => {
    expect(workspaceDisplayName(path)).toBe(name);
  });
});
