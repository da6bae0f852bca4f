// The review-pipeline panel (dock component "gstack"): how far the selected agent's workspace has
// come through the gstack skill pack's reviews, read from the pack's records. Every button types
// a skill's slash command into the selected agent's terminal.
import { useCallback, useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { failureText } from '../../bridge/invoke';
import { ignoreFailure } from '../../lib/failures';
import { useElementWidth } from '../../hooks/useElementWidth';
import { currentFontSize, DEFAULT_FONT_SIZE } from '../../lib/fontSize';
import { useAgentStore } from '../../stores/agentStore';
import type { GStackData } from '../../types/records';
import {
  doneSkills,
  nextPipelineStep,
  OTHER_SKILL_GROUPS,
  PIPELINE_STEPS,
  pipelineStatus,
  type PipelineColour,
} from './pipeline';

/** Below this width the steps show their short labels. */
/**
 * Below this width (at the default font size) the six full step labels do not fit side by side,
 * so the steps show their short labels; the panel's default width of 300 px is below it.
 */
const FULL_LABELS_MIN_WIDTH_PX = 600;

const DOT: Record<PipelineColour, string> = {
  error: 'bg-status-error',
  waiting: 'bg-status-waiting',
  success: 'bg-status-success',
};

/** Reads the workspace's records; answers for a workspace that is no longer shown are dropped. */
function useGStackData(workspace: string | null, agentState: string | undefined) {
  const [data, setData] = useState<GStackData | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const request = useRef(0);
  const workspaceRef = useRef(workspace);
  workspaceRef.current = workspace;

  const load = useCallback(() => {
    const target = workspaceRef.current;
    const ticket = ++request.current;
    if (!target) {
      setData(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    backendApi
      .readGStackData(target)
      .then((answer) => {
        if (ticket === request.current) setData(answer);
      })
      .catch((reason) => {
        console.error('[GStack] fetch error:', reason);
        if (ticket !== request.current) return;
        setError(failureText(reason, String(reason)));
        setData(null);
      })
      .finally(() => {
        if (ticket === request.current) setLoading(false);
      });
  }, []);

  useEffect(load, [workspace, load]);

  // The records change when an agent finishes its work: read them again when the selected
  // agent's state turns idle.
  const lastState = useRef(agentState);
  useEffect(() => {
    const previous = lastState.current;
    lastState.current = agentState;
    if (agentState === 'idle' && previous !== 'idle') load();
  }, [agentState, load]);

  return { data, loading, error, load };
}

export function GStackPanel() {
  const rootRef = useRef<HTMLDivElement>(null);
  const width = useElementWidth(rootRef);
  const agent = useAgentStore((state) => state.agents.find((candidate) => candidate.id === state.selectedAgentId));
  const workspace = agent?.workspace_path || null;
  const { data, loading, error, load } = useGStackData(workspace, agent?._state);
  const narrow = width !== null && width < (FULL_LABELS_MIN_WIDTH_PX * currentFontSize()) / DEFAULT_FONT_SIZE;

  const runSkill = (skill: string) => {
    if (agent) ignoreFailure(backendApi.writePty(agent.id, `/${skill}\n`));
  };

  let body;
  if (!agent || !workspace) {
    body = <Centered icon text={agent ? 'Workspace agent required for gstack' : 'Select an agent to see workflow'} />;
  } else if (loading && !data) {
    body = <Centered text="Loading..." />;
  } else if (error !== null && !data) {
    body = (
      <div className="flex h-full flex-col items-center justify-center gap-2 p-4 text-center">
        <span className="font-mono text-[18px] text-text-3" aria-hidden="true">
          ?
        </span>
        <p className="max-w-full text-[12px] break-words text-text-2">{error}</p>
        <button
          type="button"
          onClick={load}
          className="rounded-md border border-border bg-bg-2 px-3 py-1 text-[12px] text-text-1 hover:bg-bg-3"
        >
          Retry
        </button>
      </div>
    );
  } else {
    body = <PipelineView reviews={data?.reviews ?? []} narrow={narrow} onRun={runSkill} />;
  }

  return (
    <div ref={rootRef} className="h-full w-full bg-bg-0">
      {body}
    </div>
  );
}

function Centered({ text, icon = false }: { text: string; icon?: boolean }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-4 text-center">
      {icon && (
        <svg
          width="32"
          height="32"
          viewBox="0 0 32 32"
          fill="none"
          stroke="currentColor"
          className="text-text-3"
          aria-hidden="true"
        >
          <circle cx="7" cy="16" r="3" strokeWidth="1.5" />
          <circle cx="25" cy="16" r="3" strokeWidth="1.5" />
          <path d="M10 16h12" strokeWidth="1.5" strokeDasharray="2 2" />
        </svg>
      )}
      <p className="text-[13px] text-text-2">{text}</p>
    </div>
  );
}

interface PipelineViewProps {
  reviews: readonly unknown[];
  narrow: boolean;
  onRun: (skill: string) => void;
}

function PipelineView({ reviews, narrow, onRun }: PipelineViewProps) {
  const status = pipelineStatus(reviews);
  const next = nextPipelineStep(reviews);
  const done = doneSkills(reviews);
  return (
    <div className="flex h-full flex-col gap-3 overflow-y-auto p-3">
      <div role="status" aria-live="polite" className="flex items-center gap-2">
        <span className={`h-2 w-2 shrink-0 rounded-full ${DOT[status.colour]}`} aria-hidden="true" />
        <span className="font-mono text-[12px] font-bold tracking-wide text-text-0 uppercase">{status.label}</span>
      </div>

      <div role="list" aria-label="Review pipeline" className="flex w-full items-center">
        {PIPELINE_STEPS.map((step, index) => {
          const isDone = done.has(step.skill);
          return (
            <div key={step.skill} role="listitem" className="flex min-w-0 flex-1 items-center">
              {index > 0 && <span className="mx-0.5 h-px w-2 shrink-0 bg-border" aria-hidden="true" />}
              <button
                type="button"
                title={`/${step.skill}`}
                aria-label={`${step.label}: ${isDone ? 'done' : 'pending'}`}
                onClick={() => onRun(step.skill)}
                className="flex min-w-0 flex-1 flex-col items-center gap-1 overflow-hidden rounded-sm px-0.5 py-0.5 hover:bg-bg-2"
              >
                <span
                  className={`h-2.5 w-2.5 rounded-full ${isDone ? 'bg-status-success' : 'bg-border'}`}
                  aria-hidden="true"
                />
                <span
                  className={`max-w-full truncate font-mono text-[10px] ${isDone ? 'text-text-0' : 'text-text-2'} ${narrow ? 'max-w-[32px]' : ''}`}
                >
                  {narrow ? step.short : step.label}
                </span>
              </button>
            </div>
          );
        })}
      </div>

      {next ? (
        <div className="flex items-center gap-2 rounded-md border border-border bg-bg-1 p-2">
          <div className="min-w-0 flex-1">
            <div className="truncate font-mono text-[12px] text-text-0">Next: /{next.skill}</div>
            <div className="truncate text-[11px] text-text-3">{next.reason}</div>
          </div>
          <button
            type="button"
            title={`Run /${next.skill}`}
            onClick={() => onRun(next.skill)}
            className="shrink-0 rounded-md border border-border bg-bg-2 px-2 py-0.5 text-[12px] text-status-success hover:bg-bg-3"
          >
            Run
          </button>
        </div>
      ) : (
        <div className="rounded-md border border-border bg-bg-1 p-2 text-[12px] text-status-success">
          All pipeline steps complete
        </div>
      )}

      <div className="h-px bg-border" role="separator" />
      <div className="flex flex-col gap-1.5">
        <div className="text-[10px] tracking-wider text-text-3 uppercase">Other Skills</div>
        {OTHER_SKILL_GROUPS.map((group) => (
          <div key={group.label} className="flex flex-wrap items-center gap-1">
            <span className="w-14 shrink-0 text-[11px] text-text-2">{group.label}:</span>
            {group.skills.map((skill) => (
              <button
                key={skill}
                type="button"
                title={`Run /${skill}`}
                onClick={() => onRun(skill)}
                className="rounded-sm border border-border-subtle bg-bg-1 px-1.5 py-0.5 font-mono text-[11px] text-text-1 hover:bg-bg-3"
              >
                /{skill}
              </button>
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}
