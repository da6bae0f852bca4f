// A failed push or pull above the branch view's commits: the short text, git's own words when they
// say more, and a button that dismisses it.
import type { ActionFailure } from './useBranchActions';

export function BranchActionFailure({ failure, onDismiss }: { failure: ActionFailure; onDismiss: () => void }) {
  return (
    <div
      role="alert"
      className="flex items-start gap-2 border-b border-border-subtle bg-status-error-dim px-3 py-1.5 text-[12px] text-status-error"
    >
      <div className="min-w-0 flex-1">
        <p className="break-words">{failure.summary}</p>
        {failure.detail && (
          <pre className="mt-1 max-h-[120px] overflow-auto whitespace-pre-wrap break-words font-mono text-[11px] text-text-2">
            {failure.detail}
          </pre>
        )}
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="shrink-0 rounded-sm px-1 text-text-2 hover:bg-bg-2"
      >
        ×
      </button>
    </div>
  );
}
