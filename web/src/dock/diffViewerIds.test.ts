import { describe, expect, it } from 'vitest';
import {
  diffViewerPanelId,
  diffViewerTitle,
  hashKey,
  resolveDiffViewerId,
  type DiffViewerParams,
} from './diffViewerIds';
import type { OpenDiffViewerRequest } from '../types/diffViewer';

describe('diff-viewer ids', () => {
  it.each<[string, OpenDiffViewerRequest, string]>([
    ['agent file', { agentId: 'a1', filePath: 'abc' }, 'diff-viewer-a1-22ci'],
    ['no agent', { filePath: 'abc' }, 'diff-viewer--22ci'],
    // This text's hash is -2^31, whose absolute value must still be written in full.
    ['most negative hash', { agentId: 'x', filePath: 'polygenelubricants' }, 'diff-viewer-x-zik0zk'],
    [
      'commit',
      { agentId: 'a1', filePath: 'abc', commitDiff: { workspacePath: '/w', commitHash: 'ff' } },
      `diff-viewer-commit-${Math.abs(hashKey('ff:abc')).toString(36)}`,
    ],
    [
      'branch',
      { filePath: 'abc', branchDiff: { workspacePath: '/w', targetBranch: 'main' } },
      `diff-viewer-branch-${Math.abs(hashKey('/w:abc')).toString(36)}`,
    ],
  ])('%s', (_name, request, id) => {
    expect(diffViewerPanelId(request)).toBe(id);
  });

  it('hashes UTF-16 code units with 32-bit wrap-around', () => {
    expect(hashKey('abc')).toBe(96354);
    expect(hashKey('polygenelubricants')).toBe(-2147483648);
    // An astral character counts as its two code units.
    expect(hashKey('😀')).toBe(31 * 0xd83d + 0xde00);
  });

  it('moves on from an id whose panel shows another file instead of showing it', () => {
    const request = { agentId: 'a1', filePath: 'abc' };
    const base = diffViewerPanelId(request);
    const other: DiffViewerParams = { panelAgentId: 'a1', filePath: 'collides' };
    const same: DiffViewerParams = { panelAgentId: 'a1', filePath: 'abc', branchDiff: undefined };
    const panels = new Map<string, DiffViewerParams | null>();
    const lookup = (id: string) => panels.get(id);

    expect(resolveDiffViewerId(request, lookup)).toEqual({ id: base, exists: false });
    panels.set(base, same);
    expect(resolveDiffViewerId(request, lookup)).toEqual({ id: base, exists: true });
    panels.set(base, other);
    expect(resolveDiffViewerId(request, lookup)).toEqual({ id: `${base}-2`, exists: false });
    panels.set(`${base}-2`, null);
    panels.set(`${base}-3`, same);
    expect(resolveDiffViewerId(request, lookup)).toEqual({ id: `${base}-3`, exists: true });
  });

  it.each<[string, string[], string]>([
    ['src/a/index.ts', [], 'index.ts'],
    ['src/a/index.ts', ['index.ts'], 'a/index.ts'],
    ['src/a/index.ts', ['other.ts'], 'index.ts'],
    ['README.md', ['README.md'], 'README.md'],
  ])('titles %s among %j as %s', (path, titles, title) => {
    expect(diffViewerTitle(path, titles)).toBe(title);
  });
});
