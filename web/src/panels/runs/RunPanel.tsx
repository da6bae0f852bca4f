// The selected agent's project runs (dock component "run"): a script of the agent's project, or a
// command line of the user's own, run in the agent's worktree, with its output, its health and
// the first local address it printed. The core reports the run's health and addresses as events;
// the event bridge keeps them in the store, and this panel only draws them.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { ignoreFailure } from '../../lib/failures';
import { useElementWidth } from '../../hooks/useElementWidth';
import { useAgentStore } from '../../stores/agentStore';
import type { ProjectInfo, RunInfo } from '../../types/records';
import { openAddress } from './openAddress';
import { formatRunHealth, isRunActive, runHealthTone, type RunTone } from '../../lib/runHealth';
import { RunTerminal } from './RunTerminal';
import { ScriptPicker } from './ScriptPicker';

/** Below this width the Run and Stop buttons show only their icons. */
const LABEL_MIN_WIDTH_PX = 400;

const NO_PROJECT: ProjectInfo = { scripts: [], project_type: 'unknown' };

/** Detects the project in the worktree whenever it changes; answers for an older path are dropped. */
function useProjectInfo(worktreePath: string | null, onDetected: (info: ProjectInfo) => void): ProjectInfo | null {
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
            <ToolbarButton label="Stop" wide={wide} onClick={stop} icon={<StopIcon />} tone="stop" />
          ) : (
            <ToolbarButton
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

const DOT_COLOURS: Record<RunTone, string> = {
  success: 'bg-status-success',
  working: 'bg-status-working animate-glow-working',
  error: 'bg-status-error',
  idle: 'bg-status-idle',
};

function RunStatusLine({ run, projectType }: { run: RunInfo; projectType: string | null }) {
  const healthText = formatRunHealth(run.health);
  const tone = runHealthTone(run.health);
  const address = run.detected_urls[0];
  const shownAddress = address !== undefined && run.health === 'Running' ? ` · ${address}` : '';
  const retry = run.retry_count > 0 ? ` · retry ${run.retry_count}/3` : '';
  const textClass = `font-mono text-[11px] ${tone === 'error' ? 'text-status-error' : 'text-text-2'}`;
  // On one line while it fits; when space is short the address and the retry count move to the
  // next line, so that neither the health word nor the address is ever cut.
  return (
    <div
      role="status"
      aria-live="polite"
      data-run-status
      className="flex min-h-6 shrink-0 items-center gap-2 border-t border-border-subtle px-2 py-0.5"
    >
      <span
        role="img"
        aria-label={`Run process ${healthText}`}
        className={`h-2 w-2 shrink-0 rounded-full ${DOT_COLOURS[tone]}`}
      />
      <span className="flex min-w-0 flex-wrap">
        <span className={`shrink-0 whitespace-nowrap ${textClass}`}>{healthText}</span>
        {shownAddress && (
          <span className={`min-w-0 break-all ${textClass}`} data-run-address>
            {shownAddress}
          </span>
        )}
        {retry && <span className={`shrink-0 whitespace-nowrap ${textClass}`}>{retry}</span>}
      </span>
      {address !== undefined && (
        <button
          type="button"
          title={`Open ${address}`}
          aria-label={`Open ${address}`}
          onClick={() => openAddress(address)}
          className="flex h-5 w-5 shrink-0 items-center justify-center rounded-sm text-text-2 hover:bg-bg-3 hover:text-text-0"
        >
          <ExternalIcon />
        </button>
      )}
      {projectType && projectType !== 'unknown' && (
        <span className="ml-auto shrink-0 rounded-sm bg-bg-2 px-1.5 font-mono text-[10px] text-text-2">
          {projectType}
        </span>
      )}
    </div>
  );
}

interface ToolbarButtonProps {
  label: string;
  wide: boolean;
  onClick: () => void;
  disabled?: boolean;
  icon: ReactNode;
  tone: 'run' | 'stop';
}

function ToolbarButton({ label, wide, onClick, disabled = false, icon, tone }: ToolbarButtonProps) {
  const colours =
    tone === 'run'
      ? 'text-status-success enabled:hover:bg-status-success-dim'
      : 'text-status-error enabled:hover:bg-status-error-dim';
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className={`flex h-6 items-center gap-1 rounded-md border border-border bg-bg-2 px-2 text-[12px] disabled:opacity-50 ${colours}`}
    >
      {icon}
      {wide && <span>{label}</span>}
    </button>
  );
}

function FreeAgentView() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
      <svg
        width="36"
        height="36"
        viewBox="0 0 36 36"
        fill="none"
        stroke="currentColor"
        className="text-text-3"
        aria-hidden="true"
      >
        <circle cx="18" cy="18" r="13" strokeWidth="1.5" />
        <path d="M15 12.5l9 5.5-9 5.5z" strokeWidth="1.5" strokeLinejoin="round" />
      </svg>
      <p className="text-[13px] text-text-1">Free agents have no workspace to run scripts in</p>
      <p className="text-[12px] text-text-3">Assign a workspace to enable the Run panel</p>
    </div>
  );
}

function PlayIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <path d="M2 1l7 4-7 4z" fill="currentColor" />
    </svg>
  );
}

function StopIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <rect x="1.5" y="1.5" width="7" height="7" fill="currentColor" />
    </svg>
  );
}

function ExternalIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" aria-hidden="true">
      <path
        d="M5 2H2v8h8V7M7 1.5h3.5V5M10.5 1.5L5.5 6.5"
        strokeWidth="1.2"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
