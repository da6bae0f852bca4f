// The tab of every panel: its label, the Agents tab's count and new-agent button, and a close
// button for the kinds that may be closed. It marks the library's tab element with the panel's
// kind, which the dock theme styles by.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { IDockviewPanelHeaderProps } from 'dockview';
import { useAgentStore } from '../stores/agentStore';
import { CloseIcon } from '../ui/icons';
import { NewAgentMenuButton } from '../ui/NewAgentMenuButton';
import { getAgentStatus } from '../lib/agentStatus';
import { isClosableKind, panelKindOf, tabLabel } from './panelKinds';
import type { StoreAgent } from '../types/agent';
import type { IdMap } from '../lib/copyOnWrite';
import { useRedrawWhenOutputGoesQuiet } from '../hooks/useRedrawWhenOutputGoesQuiet';

const NO_OUTPUT: IdMap<number> = {};

/**
 * True while at least one sidebar row shows that its agent waits for the user (its attention dot):
 * the same rule as the rows, so the tab never glows without a waiting row, nor the reverse.
 */
export function anyAgentWaiting(
  agents: readonly StoreAgent[],
  acknowledged: ReadonlySet<string>,
  lastOutput: IdMap<number>,
  taskStartedAt: IdMap<number>,
  now: number,
): boolean {
  return agents.some(
    (agent) =>
      getAgentStatus(agent._state, taskStartedAt[agent.id], lastOutput[agent.id], now, acknowledged.has(agent.id)).dot,
  );
}

function AgentsTabExtras() {
  const count = useAgentStore((state) => state.agents.length);
  return (
    <>
      {count > 0 && <span className="font-mono text-[10px] text-text-3">({count})</span>}
      <NewAgentMenuButton />
    </>
  );
}

export function PanelTab({ api, containerApi }: IDockviewPanelHeaderProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const [title, setTitle] = useState(api.title);
  const kind = panelKindOf(api.id);
  const closable = isClosableKind(kind);
  // The time is read once per render, so the selector gives one answer for one store state; the
  // tab renders again whenever the store changes what it selects.
  const now = Date.now();
  const waiting = useAgentStore((state) =>
    kind === 'agents'
      ? anyAgentWaiting(state.agents, state.acknowledgedAgents, state.agentLastOutput, state.agentTaskStartedAt, now)
      : false,
  );
  // The Agents tab starts to glow when an agent's output has been quiet long enough, which no
  // change of the store announces.
  const lastOutput = useAgentStore((state) => (kind === 'agents' ? state.agentLastOutput : NO_OUTPUT));
  const acknowledged = useAgentStore((state) => state.acknowledgedAgents);
  useRedrawWhenOutputGoesQuiet(lastOutput, (id) => !acknowledged.has(id));

  useEffect(() => {
    const subscription = api.onDidTitleChange((event) => setTitle(event.title));
    return () => subscription.dispose();
  }, [api]);

  useLayoutEffect(() => {
    rootRef.current?.closest('.dv-tab')?.setAttribute('data-panel-type', kind);
  }, [kind]);

  const close = (event: React.MouseEvent) => {
    event.stopPropagation();
    const panel = containerApi.getPanel(api.id);
    if (panel) containerApi.removePanel(panel);
  };

  return (
    <div ref={rootRef} className="flex h-full items-center gap-1 pl-[10px]" style={{ paddingRight: closable ? 4 : 10 }}>
      <span
        className={`text-[12px] font-medium tracking-wider text-text-2 uppercase select-none ${
          waiting ? 'animate-glow-waiting' : ''
        }`}
      >
        {tabLabel(kind, title, api.id)}
      </span>
      {kind === 'agents' && <AgentsTabExtras />}
      {closable && (
        <button
          type="button"
          className="tab-close-btn flex h-5 w-5 items-center justify-center rounded-[4px] text-text-3 hover:bg-bg-2 hover:text-text-0"
          title={`Close ${(title ?? '').toLowerCase()}`}
          aria-label={`Close ${(title ?? '').toLowerCase()}`}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={close}
        >
          <CloseIcon size={16} />
        </button>
      )}
    </div>
  );
}
