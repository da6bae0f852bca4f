// The files of the branch view's commits: which commits are opened, the files read for each, and
// the reads under way or failed. A commit's files are read when it is first opened.
import { useCallback, useState } from 'react';
import { backendApi } from '../../../bridge/backendApi';
import { failureText } from '../../../bridge/invoke';
import type { FileChange } from '../../../types/git';

export interface CommitFilesState {
  expanded: ReadonlySet<string>;
  files: Readonly<Record<string, FileChange[]>>;
  loading: ReadonlySet<string>;
  errors: Readonly<Record<string, string>>;
}

const NO_FILES: CommitFilesState = { expanded: new Set(), files: {}, loading: new Set(), errors: {} };

function without<T>(record: Readonly<Record<string, T>>, key: string): Record<string, T> {
  const next = { ...record };
  delete next[key];
  return next;
}

function toggled(set: ReadonlySet<string>, key: string, on: boolean): Set<string> {
  const next = new Set(set);
  if (on) next.add(key);
  else next.delete(key);
  return next;
}

export function useCommitFiles(workspace: string) {
  const [commitFiles, setCommitFiles] = useState<CommitFilesState>(NO_FILES);

  /** Forgets every commit's files (the commits were read again). */
  const reset = useCallback(() => setCommitFiles(NO_FILES), []);

  const fetchFiles = (hash: string) => {
    setCommitFiles((state) => ({
      ...state,
      loading: toggled(state.loading, hash, true),
      errors: without(state.errors, hash),
    }));
    backendApi
      .getCommitFiles(workspace, hash)
      .then((files) =>
        setCommitFiles((state) => ({ ...state, files: { ...state.files, [hash]: Array.isArray(files) ? files : [] } })),
      )
      .catch((reason: unknown) =>
        setCommitFiles((state) => ({ ...state, errors: { ...state.errors, [hash]: failureText(reason, 'Failed') } })),
      )
      .finally(() => setCommitFiles((state) => ({ ...state, loading: toggled(state.loading, hash, false) })));
  };

  const toggleCommit = (hash: string) => {
    const opening = !commitFiles.expanded.has(hash);
    setCommitFiles((state) => ({ ...state, expanded: toggled(state.expanded, hash, opening) }));
    if (opening && !(hash in commitFiles.files) && !commitFiles.loading.has(hash)) fetchFiles(hash);
  };

  return { commitFiles, reset, fetchFiles, toggleCommit };
}

export type CommitFiles = ReturnType<typeof useCommitFiles>;
