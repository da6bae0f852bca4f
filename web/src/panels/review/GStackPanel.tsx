// The review-pipeline panel (dock component "gstack"): how far the selected agent's workspace has
// come through the gstack skill pack's reviews, read from the pack's records. Every button types
// a skill's slash command into the selected agent's terminal.
import { useRef } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { useElementWidth } from '../../hooks/useElementWidth';
import { currentFontSize, DEFAULT_FONT_SIZE } from '../../lib/fontSize';
import { useAgentStore } from '../../stores/agentStore';
import { PipelineView } from './PipelineView';
import { useGStackData } from './useGStackData';

/**
 * Below this width (at the default font size) the six full step labels do not fit side by side,
 * so the steps show their short labels; the panel's default width of 300 px is below it.
 */
const FULL_LABELS_MIN_WIDTH_PX = 600;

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
