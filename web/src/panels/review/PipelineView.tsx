// The review pipeline of a workspace: its status, the six steps (done or pending), the next step
// to run, and the other skills of the pack. Each button runs a skill.
import {
  doneSkills,
  nextPipelineStep,
  OTHER_SKILL_GROUPS,
  PIPELINE_STEPS,
  pipelineStatus,
  type PipelineColour,
} from './pipeline';

const DOT: Record<PipelineColour, string> = {
  error: 'bg-status-error',
  waiting: 'bg-status-waiting',
  success: 'bg-status-success',
};

interface PipelineViewProps {
  reviews: readonly unknown[];
  narrow: boolean;
  onRun: (skill: string) => void;
}

export function PipelineView({ reviews, narrow, onRun }: PipelineViewProps) {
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
