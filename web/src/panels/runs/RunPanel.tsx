// The selected agent's project runs (dock component "run"): a script of the agent's project, or a
// command line of the user's own, run in the agent's worktree, with its output, its health and
// the first local address it printed. The core reports the run's health and addresses as events;
// the event bridge keeps them in the store, and this panel only draws them.
import { useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { ignoreFailure } from '../../lib/failures';
import { useElementWidth } from '../../hooks/useElementWidth';
import { useAgentStore } from '../../stores/agentStore';
import type { RunInfo } from '../../types/records';
import { isRunActive } from '../../lib/runHealth';
import { FreeAgentView } from './FreeAgentView';
import { PlayIcon, RunButton, StopIcon } from './RunButton';
import { RunStatusLine } from './RunStatusLine';
import { RunTerminal } from './RunTerminal';
import { ScriptPicker } from './ScriptPicker';
import { useProjectInfo } from './useProjectInfo';

/** Below this width the Run and Stop buttons show only their icons. */
const LABEL_MIN_WIDTH_PX = 400;

export function RunPanel() {
  const rootRef = useRef<HTMLDivElement>(null);
  const width = useElementWidth(rootRef);
  const agent = useAgentStore((state) => state.agents.find((candidate) => candidate.id === state.selectedAgentId));
  const runProcesses = useAgentStore((state) => state.runProcesses);
  const [selectedCommand, setSelectedCommand] = useState('');
  const selectedRef = useRef(selectedCommand);
  selectedRef.current = selectedCommand;
  const [starting, setStarting] = useState(false);
  // Run ids whose terminal this panel has opened, in order; only current runs keep theirs.
  const [opened, setOpened] = useState<readonly string[]>([]);

  const projectInfo = useProjectInfo(agent?.worktree_path ?? null, (info) => {
    if (info.scripts.length > 0 && selectedRef.current === '') setSelectedCommand(info.scripts[0].command);
  });

  const currentRun: RunInfo | undefined = agent ? runProcesses[agent.id] : undefined;
  const shownRunId = agent?.workspace_path ? currentRun?.run_id : undefined;

  // The shown run gets a terminal; a run that is no agent's current run any more loses its own.
  useEffect(() => {
    const current = new Set(Object.values(runProcesses).map((run) => run.run_id));
    setOpened((list) => {
      const kept = list.filter((runId) => current.has(runId));
      if (shownRunId !== undefined && !kept.includes(shownRunId)) kept.push(shownRunId);
      return kept.length === list.length && kept.every((runId, index) => runId === list[index]) ? list : kept;
    });
  }, [runProcesses, shownRunId]);

  const wide = width === null || width >= LABEL_MIN_WIDTH_PX;

  const start = async () => {
    const worktreePath = agent?.worktree_path;
    if (!agent || !worktreePath || selectedCommand === '' || starting) return;
    const command = selectedCommand;
    setStarting(true);
    try {
      const runId = await backendApi.runCommand(agent.id, command, worktreePath);
      useAgentStore.getState().setRunProcess(agent.id, {
        run_id: runId,
        agent_id: agent.id,
        command,
        cwd: worktreePath,
        health: 'Starting',
        detected_urls: [],
        retry_count: 0,
      });
    } catch (reason) {
      useAgentStore.getState().setStatusMessage(failureText(reason, 'Failed to start run process'));
    } finally {
      setStarting(false);
    }
  };

  const stop = () => {
    if (currentRun) ignoreFailure(backendApi.stopRun(currentRun.run_id));
  };

  let body;
  if (!agent) {
    body = (
      <div className="flex h-full items-center justify-center p-4 text-center text-[13px] text-text-2">
        Select an agent to run scripts
      </div>
    );
  } else if (!agent.workspace_path) {
    body = <FreeAgentView />;
  } else {
    const active = currentRun !== undefined && isRunActive(currentRun.health);
    body = (
      <div className="flex h-full flex-col">
        <div className="flex h-8 shrink-0 items-center gap-2 border-b border-border-subtle px-2">
          <ScriptPicker
            scripts={projectInfo?.scripts ?? []}
            selectedCommand={selectedCommand}
            onChange={setSelectedCommand}
            disabled={active}
          />
          {active ? (
            <RunButton label="Stop" wide={wide} onClick={stop} icon={<StopIcon />} tone="stop" />
          ) : (
            <RunButton
              label={starting ? 'Starting...' : 'Run'}
              wide={wide}
              onClick={() => void start()}
              disabled={selectedCommand === '' || starting}
              icon={<PlayIcon />}
              tone="run"
            />
          )}
        </div>
        <div className="relative min-h-0 flex-1">
          <div className="absolute inset-2">
            {opened.map((runId) => (
              <RunTerminal key={runId} runId={runId} visible={runId === shownRunId} />
            ))}
            {shownRunId === undefined && (
              <div className="flex h-full flex-col items-center justify-center gap-1 text-center">
                <p className="text-[13px] text-text-2">Select a script and click Run</p>
                {projectInfo && projectInfo.scripts.length === 0 && (
                  <p className="text-[12px] text-text-3">No scripts detected — use a custom command</p>
                )}
              </div>
            )}
          </div>
        </div>
        {currentRun && <RunStatusLine run={currentRun} projectType={projectInfo?.project_type ?? null} />}
      </div>
    );
  }

  return (
    <div ref={rootRef} className="h-full w-full bg-bg-0">
      {body}
    </div>
  );
}
