import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { windowEvents } from '../lib/windowEvents';
import { provideFrameServices, resetFrameTestState, testActions } from '../test/frameTestSupport';
import type { Action } from './actionRegistry';
import {
  buildPaletteCommands,
  chainArguments,
  filterCommands,
  moveHighlight,
  spawnArguments,
  type PaletteAgent,
  type PaletteRowActions,
} from './paletteModel';

beforeEach(resetFrameTestState);
afterEach(resetFrameTestState);

const agents: PaletteAgent[] = [
  { id: 'a', name: 'Otter', _state: 'init' },
  { id: 'b', name: 'Heron', _state: 'idle' },
  { id: 'c', name: 'Lynx', _state: 'init' },
];

function actions(overrides: Partial<PaletteRowActions> = {}): PaletteRowActions {
  return {
    startWorkspaceSpawn: vi.fn(),
    removeAgent: vi.fn(),
    startChain: vi.fn(),
    run: vi.fn((action: Action) => void action.perform()),
    ...overrides,
  };
}

describe('palette commands', () => {
  it('list every row in table order with Codex and agents present', () => {
    const commands = buildPaletteCommands(agents, ['ClaudeCode', 'Codex'], testActions, actions());
    expect(commands.map((command) => [command.id, command.label, command.shortcut ?? ''])).toEqual([
      ['start-agent', 'New Workspace Agent', 'Ctrl+N'],
      ['new-free-agent', 'New Free Agent', 'Ctrl+Shift+N'],
      ['start-codex-agent', 'New Codex Workspace Agent', ''],
      ['new-codex-free-agent', 'New Codex Free Agent', ''],
      ['remove-a', 'Kill agent: Otter', ''],
      ['remove-c', 'Kill agent: Lynx', ''],
      ['define-chain', 'Define chain', ''],
      ['focus-chat', 'Focus Conversation panel', 'Ctrl+Shift+1'],
      ['focus-diff', 'Focus Source Control panel', 'Ctrl+Shift+2'],
      ['focus-terminal', 'Focus Terminal', 'Ctrl+Shift+3'],
      ['save-layout', 'Save current layout', ''],
      ['reset-layout', 'Reset to default layout', ''],
    ]);
  });

  it('leave out Codex rows without Codex, and kill and chain rows without agents', () => {
    const ids = buildPaletteCommands([], ['ClaudeCode'], testActions, actions()).map((command) => command.id);
    expect(ids).toEqual([
      'start-agent',
      'new-free-agent',
      'focus-chat',
      'focus-diff',
      'focus-terminal',
      'save-layout',
      'reset-layout',
    ]);
  });

  it('run their operations with the right arguments, and are disabled without one', () => {
    const quickSpawnFree = vi.fn(async () => {});
    provideFrameServices({ quickSpawnFree });
    const focused: unknown[] = [];
    const endListening = windowEvents.focusPanel.listen((detail) => focused.push(detail.type));
    const rows = actions();
    const commands = buildPaletteCommands(agents, ['ClaudeCode', 'Codex'], testActions, rows);
    for (const command of commands) command.action!();
    endListening();
    expect(vi.mocked(rows.startWorkspaceSpawn).mock.calls).toEqual([[], ['Codex']]);
    expect(quickSpawnFree.mock.calls).toEqual([[], ['Codex']]);
    expect(vi.mocked(rows.removeAgent!).mock.calls).toEqual([['a'], ['c']]);
    expect(focused).toEqual(['chat', 'diff', 'terminal']);
    // The registry's actions run through the palette, which closes after them.
    expect(vi.mocked(rows.run).mock.calls.map(([action]) => action.id)).toEqual([
      'new-free-agent',
      'new-codex-free-agent',
      'focus-chat',
      'focus-diff',
      'focus-terminal',
      'save-layout',
      'reset-layout',
    ]);

    provideFrameServices({ quickSpawnFree: null });
    const missing = buildPaletteCommands(agents, ['Codex'], testActions, actions({ removeAgent: undefined }));
    expect(missing.filter((command) => !command.action).map((command) => command.id)).toEqual([
      'new-free-agent',
      'new-codex-free-agent',
      'remove-a',
      'remove-c',
    ]);
  });

  it('run each registry action under its id and the label the registry gives the palette', () => {
    provideFrameServices({ quickSpawnFree: vi.fn(async () => {}) });
    const rows = actions();
    const commands = buildPaletteCommands(agents, ['ClaudeCode', 'Codex'], testActions, rows);
    const ran = commands.flatMap((command) => {
      vi.mocked(rows.run).mockClear();
      command.action?.();
      return vi.mocked(rows.run).mock.calls.map(([action]) => ({
        row: [command.id, command.label],
        action: [action.id, action.paletteLabel ?? action.label],
      }));
    });
    expect(ran).toHaveLength(7);
    for (const { row, action } of ran) expect(row).toEqual(action);
  });

  it.each<[string, string[]]>([
    ['', ['New Workspace Agent', 'New Free Agent', 'Define chain', 'Focus Terminal']],
    ['AGENT', ['New Workspace Agent', 'New Free Agent']],
    ['focus t', ['Focus Terminal']],
    [' free', ['New Free Agent']],
    ['ctrl', []],
    ['zzz', []],
  ])('match %j by label only, in list order', (query, labels) => {
    const commands = [
      { id: '1', label: 'New Workspace Agent', shortcut: 'Ctrl+N' },
      { id: '2', label: 'New Free Agent' },
      { id: '3', label: 'Define chain' },
      { id: 'agent', label: 'Focus Terminal' },
    ];
    expect(filterCommands(commands, query).map((command) => command.label)).toEqual(labels);
  });
});

it.each<[number, number, 'ArrowDown' | 'ArrowUp', number]>([
  [0, 3, 'ArrowDown', 1],
  [2, 3, 'ArrowDown', 2],
  [0, 3, 'ArrowUp', 0],
  [2, 3, 'ArrowUp', 1],
  [5, 3, 'ArrowDown', 2],
])('highlight %i of %i rows after %s is %i', (highlight, rows, key, expected) => {
  expect(moveHighlight(highlight, rows, key)).toBe(expected);
});

it('builds the request arguments with their defaults', () => {
  const form = { workspace: '/w', instruction: '  fix it  ', name: '  ', webSearch: true };
  expect(spawnArguments({ ...form, agentType: 'ClaudeCode' })).toEqual({
    workspace: '/w',
    instruction: 'fix it',
    name: 'Agent',
    agentType: 'ClaudeCode',
    webSearch: undefined,
  });
  expect(spawnArguments({ ...form, name: ' Scout ', agentType: 'Codex' })).toMatchObject({
    name: 'Scout',
    webSearch: true,
  });
  expect(
    chainArguments({ predecessorId: 'a', successorWorkspace: '/w', successorInstruction: ' go ', successorName: '' }),
  ).toEqual({ predecessorId: 'a', successorWorkspace: '/w', successorInstruction: 'go', successorName: 'Successor' });
});
