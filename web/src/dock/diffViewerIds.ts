// Identifiers and titles of the one-file diff-viewer panels.
import type { BranchDiffTarget, CommitDiffTarget, OpenDiffViewerRequest } from '../types/diffViewer';

/** What a diff-viewer panel carries as its `params`. */
export interface DiffViewerParams {
  panelAgentId: string;
  filePath: string;
  branchDiff?: BranchDiffTarget;
  commitDiff?: CommitDiffTarget;
}

export const DIFF_VIEWER_PREFIX = 'diff-viewer-';

export function diffViewerParams(request: OpenDiffViewerRequest): DiffViewerParams {
  return {
    panelAgentId: request.agentId ?? '',
    filePath: request.filePath,
    branchDiff: request.branchDiff,
    commitDiff: request.commitDiff,
  };
}

/** The text hashed into the id: the commit or branch it belongs to, and the file. */
export function diffViewerKey(request: OpenDiffViewerRequest): string {
  if (request.commitDiff) return `${request.commitDiff.commitHash}:${request.filePath}`;
  if (request.branchDiff) return `${request.branchDiff.workspacePath}:${request.filePath}`;
  return request.filePath;
}

/** hash = 31 * hash + code unit over UTF-16 code units, wrapped to a signed 32-bit integer. */
export function hashKey(key: string): number {
  let hash = 0;
  for (let index = 0; index < key.length; index++) {
    hash = (Math.imul(31, hash) + key.charCodeAt(index)) | 0;
  }
  return hash;
}

/** The base id of a request's panel, e.g. agent a1 and file abc give diff-viewer-a1-22ci. */
export function diffViewerPanelId(request: OpenDiffViewerRequest): string {
  const owner = request.commitDiff ? 'commit' : request.branchDiff ? 'branch' : (request.agentId ?? '');
  // Math.abs of -2^31 is 2^31 in floating point, which is what base 36 must show (zik0zk).
  return `${DIFF_VIEWER_PREFIX}${owner}-${Math.abs(hashKey(diffViewerKey(request))).toString(36)}`;
}

function sameTarget<T extends object>(left: T | undefined, right: T | undefined): boolean {
  if (!left || !right) return !left && !right;
  const keys = new Set([...Object.keys(left), ...Object.keys(right)]);
  return [...keys].every((key) => (left as Record<string, unknown>)[key] === (right as Record<string, unknown>)[key]);
}

export function sameDiffViewer(left: DiffViewerParams, right: DiffViewerParams): boolean {
  return (
    left.panelAgentId === right.panelAgentId &&
    left.filePath === right.filePath &&
    sameTarget(left.branchDiff, right.branchDiff) &&
    sameTarget(left.commitDiff, right.commitDiff)
  );
}

/**
 * The id to use for a request, given a lookup of the params of the panel that holds an id now.
 * Two different files can hash alike; the panel that holds the base id then shows another file,
 * so the request moves on to the base id with "-2", "-3", ... rather than show the wrong file.
 */
export function resolveDiffViewerId(
  request: OpenDiffViewerRequest,
  paramsOfPanel: (id: string) => DiffViewerParams | undefined | null,
): { id: string; exists: boolean } {
  const wanted = diffViewerParams(request);
  const base = diffViewerPanelId(request);
  for (let attempt = 1; ; attempt++) {
    const id = attempt === 1 ? base : `${base}-${attempt}`;
    const existing = paramsOfPanel(id);
    if (existing === undefined) return { id, exists: false };
    if (existing && sameDiffViewer(existing, wanted)) return { id, exists: true };
  }
}

/** The file's last segment, or its last two when a diff viewer already has that title. */
export function diffViewerTitle(filePath: string, existingTitles: readonly string[]): string {
  const segments = filePath.split('/');
  const name = segments[segments.length - 1];
  if (!existingTitles.includes(name)) return name;
  return segments.slice(-2).join('/');
}
