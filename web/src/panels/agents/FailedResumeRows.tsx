// Saved agents that could not be resumed: each with the reason, "Retry" and "Remove". They stay
// in the session (and their worktrees on disk) until one of the two succeeds.
import { useResumeFailureStore } from '../../stores/resumeFailureStore';
import { removeFailedResume, retryResume } from '../../session/resumeFailures';
import { AgentTypeIcon } from './AgentTypeIcon';

const BUTTON =
  'rounded px-1.5 py-0.5 text-[11px] text-text-1 hover:bg-bg-3 focus-visible:ring-1 focus-visible:ring-accent focus-visible:outline-none disabled:opacity-50';

export function FailedResumeRows() {
  const failures = useResumeFailureStore((state) => state.failures);
  if (failures.length === 0) return null;
  return (
    <div className="mb-1" data-testid="failed-resumes" role="group" aria-label="Agents not resumed">
      <div className="px-2 py-1 text-[11px] font-semibold tracking-wide text-text-2">Not Resumed</div>
      {failures.map(({ saved, reason, busy }) => {
        const { info } = saved;
        const name = saved.title ?? info.name;
        return (
          <div
            key={info.id}
            data-failed-agent-id={info.id}
            title={`${name}\n${reason}`}
            className="mx-1 flex flex-col gap-0.5 rounded-md border border-transparent px-2 py-1.5"
          >
            <div className="flex min-w-0 items-center gap-1.5">
              <AgentTypeIcon agentType={info.agent_type} />
              <span className="min-w-0 flex-1 truncate text-[13px] text-text-1">{name}</span>
            </div>
            <div className="pl-[18px] text-[11px] break-words text-status-error">Failed: {reason}</div>
            <div className="flex gap-1 pl-[14px]">
              <button
                type="button"
                className={BUTTON}
                disabled={busy}
                aria-label={`Retry resuming ${name}`}
                onClick={() => void retryResume(info.id)}
              >
                Retry
              </button>
              <button
                type="button"
                className={`${BUTTON} hover:text-status-error`}
                disabled={busy}
                aria-label={`Remove ${name}`}
                onClick={() => void removeFailedResume(info.id)}
              >
                Remove
              </button>
            </div>
          </div>
        );
      })}
    </div>
  );
}
