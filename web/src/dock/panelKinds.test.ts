import { expect, it } from 'vitest';
import { isClosableKind, panelKindOf, tabLabel, titleForComponent, type PanelKind } from './panelKinds';

it.each<[string, PanelKind, boolean]>([
  ['agents', 'agents', false],
  ['agents-17', 'other', false],
  ['chat', 'chat', false],
  ['chat-17', 'chat', false],
  ['chatter', 'other', false],
  ['diff', 'diff', true],
  ['diff-17', 'other', false],
  ['diff-viewer-a1-22ci', 'diff-viewer', true],
  ['terminal', 'terminal', true],
  ['terminal-5', 'terminal', true],
  ['shell', 'terminal', true],
  ['shell-2', 'terminal', true],
  ['run', 'run', true],
  ['run-9', 'run', true],
  ['runner', 'other', false],
  ['gstack', 'gstack', true],
  ['gstack-1', 'gstack', true],
  ['settings', 'other', false],
])('panel id %s is of kind %s (closable: %s)', (id, kind, closable) => {
  expect(panelKindOf(id)).toBe(kind);
  expect(isClosableKind(kind)).toBe(closable);
});

it('titles and labels', () => {
  expect(['chat', 'diff', 'terminal', 'run', 'agents', 'gstack', 'review'].map(titleForComponent)).toEqual([
    'Chat',
    'Source Control',
    'Terminal',
    'Run',
    'Agents',
    'gstack',
    'Review',
  ]);
  expect(tabLabel('agents', 'Whatever', 'agents')).toBe('Agents');
  expect(tabLabel('chat', 'Chat', 'chat-5')).toBe('Chat');
  expect(tabLabel('run', 'Run', 'run-5')).toBe('Run');
  expect(tabLabel('diff-viewer', 'a/index.ts', 'diff-viewer-x-1')).toBe('a/index.ts');
  expect(tabLabel('other', undefined, 'diff-17')).toBe('diff-17');
});
