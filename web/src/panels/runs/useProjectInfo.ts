import { useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import type { ProjectInfo } from '../../types/records';

const NO_PROJECT: ProjectInfo = { scripts: [], project_type: 'unknown' };

/** Detects the project in the worktree whenever it changes; answers for an older path are dropped. */
export function useProjectInfo(
  worktreePath: string | null,
  onDetected: (info: ProjectInfo) => void,
): ProjectInfo | null {
  const [info, setInfo] = useState<ProjectInfo | null>(null);
  const onDetectedRef = useRef(onDetected);
  onDetectedRef.current = onDetected;
  useEffect(() => {
    setInfo(null);
    if (!worktreePath) return;
    let current = true;
    backendApi
      .detectProject(worktreePath)
      .then((answer) => {
        if (!current) return;
        const detected = answer && Array.isArray(answer.scripts) ? answer : NO_PROJECT;
        setInfo(detected);
        onDetectedRef.current(detected);
      })
      .catch(() => {
        if (current) setInfo(NO_PROJECT);
      });
    return () => {
      current = false;
    };
  }, [worktreePath]);
  return info;
}
