// The card under the (empty) list when there are no agents: one click spawns one.
import { useAgentStore } from '../../stores/agentStore';
import { quickSpawn, quickSpawnFree } from '../../stores/agentActions';

export function AgentsEmptyState() {
  const isSpawning = useAgentStore((state) => state.isSpawning);
  const hasCodex = useAgentStore((state) => state.availableAgentTypes.includes('Codex'));
  const large =
    'flex w-full flex-col items-start gap-0.5 rounded-md border border-border bg-bg-1 px-3 py-2.5 text-left ' +
    'hover:border-accent hover:bg-bg-2 disabled:pointer-events-none disabled:opacity-50';
  const small =
    'flex-1 rounded-md border border-border bg-bg-1 px-2 py-1 text-[11px] text-text-1 hover:bg-bg-2 ' +
    'disabled:pointer-events-none disabled:opacity-50';
  return (
    <div className="flex flex-col gap-2 p-3" data-testid="agents-empty-state">
      <button type="button" className={large} disabled={isSpawning} onClick={() => void quickSpawn()}>
        <span className="text-[13px] font-semibold text-text-0">Workspace Agent</span>
        <span className="text-[11px] text-text-2">Edit code in a repo</span>
      </button>
      <button type="button" className={large} disabled={isSpawning} onClick={() => void quickSpawnFree()}>
        <span className="text-[13px] font-semibold text-text-0">Free Agent</span>
        <span className="text-[11px] text-text-2">General-purpose tasks</span>
      </button>
      {hasCodex && (
        <div className="flex gap-2">
          <button
            type="button"
            className={small}
            disabled={isSpawning}
            onClick={() => void quickSpawn(undefined, 'Codex')}
          >
            Codex Workspace
          </button>
          <button type="button" className={small} disabled={isSpawning} onClick={() => void quickSpawnFree('Codex')}>
            Codex Free
          </button>
        </div>
      )}
    </div>
  );
}
