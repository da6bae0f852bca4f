import { describe, expect, it } from 'vitest';
import {
  extractSkillsFromMessage,
  isActiveWorkspaceAgent,
  isConfirmation,
  normalizePath,
  parseAgentState,
} from './agentUtils';

describe('parseAgentState', () => {
  it.each([
    [
      { type: 'Error', message: 'spawn failed' },
      { state: 'error', errorMessage: 'spawn failed' },
    ],
    [{ type: 'Error' }, { state: 'error' }],
    [{ type: 'Idle' }, { state: 'idle' }],
    [{ type: 'Init' }, { state: 'init' }],
    ['Idle', { state: 'idle' }],
    [null, { state: 'init' }],
    [undefined, { state: 'init' }],
    [{}, { state: 'init' }],
    [{ type: 7 }, { state: 'init' }],
  ])('%j reads as %j', (value, expected) => {
    expect(parseAgentState(value)).toEqual(expected);
  });
});

describe('normalizePath', () => {
  it.each([
    ['C:\\Users\\me\\repo\\', 'c:/Users/me/repo'],
    ['d:/x', 'd:/x'],
    ['C:\\', 'c:'],
    ['/home/me/repo//', '/home/me/repo/'],
    ['/home/Me/Repo', '/home/Me/Repo'],
    ['C:relative', 'C:relative'],
    ['', ''],
  ])('%s becomes %s', (path, expected) => {
    expect(normalizePath(path)).toBe(expected);
  });
});

describe('isActiveWorkspaceAgent', () => {
  it.each([
    [{ workspace_path: '', git_status: 'None' }, false],
    [{ workspace_path: null, git_status: 'None' }, false],
    [{ workspace_path: '/w', git_status: 'Merged' }, false],
    [{ workspace_path: '/w', git_status: 'Committed' }, true],
    [{ workspace_path: '/w', git_status: 'None' }, true],
  ])('%j is %s', (agent, expected) => {
    expect(isActiveWorkspaceAgent(agent)).toBe(expected);
  });
});

describe('extractSkillsFromMessage', () => {
  it.each([
    ['/review-pr then /qa and /review-pr again', ['review-pr', 'qa']],
    ['/usr/bin/env', []],
    ['look at path/to', []],
    ['/x', []],
    ['/node_modules', ['node']],
    ['/node-modules /dist /ship', ['ship']],
    ['please\t/qa2 now', ['qa2']],
    ['/Review', []],
    ['', []],
  ])('%j gives %j', (line, expected) => {
    expect(extractSkillsFromMessage(line)).toEqual(expected);
  });
});

describe('isConfirmation', () => {
  it.each([
    ['  Yes  ', true],
    ['', true],
    ['do it', true],
    ['DO IT', true],
    ['please', true],
    ['do  it', false],
    ['thanks', false],
    ['yes please', false],
  ])('%j is %s', (line, expected) => {
    expect(isConfirmation(line)).toBe(expected);
  });
});
