// Stands in for a text field while an agent program writes the text, and lets the user stop
// waiting. The caller hides it after onSkip and ignores the generated text when it arrives.

/** The short name of an agent type as the indicator shows it. */
export function agentShortName(agentType: string | null | undefined): string {
  if (agentType === 'ClaudeCode') return 'Claude';
  if (agentType === 'Codex') return 'Codex';
  return 'AI';
}

interface GeneratingIndicatorProps {
  agentType?: string | null;
  onSkip: () => void;
  /** A height class for the box; the commit and merge dialogs use the default. */
  height?: string;
}

export function GeneratingIndicator({ agentType, onSkip, height = 'h-[120px]' }: GeneratingIndicatorProps) {
  return (
    <div
      role="status"
      aria-live="polite"
      className={`flex w-full flex-col items-center justify-center gap-2 rounded-md border border-border bg-bg-0 ${height}`}
    >
      <LoadingAnimation />
      <span className="text-[13px] text-text-3">{agentShortName(agentType)} is generating...</span>
      <button
        type="button"
        onClick={onSkip}
        className="rounded-md px-2 py-1 text-[13px] font-medium text-text-2 hover:bg-bg-2 hover:text-text-1"
      >
        Write your own
      </button>
    </div>
  );
}

/**
 * A small pixel drawing of a page being written: three lines appear one after another and a block
 * cursor blinks, in a loop of 4.7 s (styles/animations.css). Drawn on a 16 x 16 grid, shown at
 * 32 x 32 with crisp edges.
 */
export function LoadingAnimation() {
  return (
    <svg
      role="img"
      aria-label="Loading"
      width={32}
      height={32}
      viewBox="0 0 16 16"
      shapeRendering="crispEdges"
      style={{ imageRendering: 'pixelated' }}
    >
      <rect x={2} y={1} width={12} height={14} fill="var(--bg-2)" />
      <rect x={2} y={1} width={12} height={1} fill="var(--border-color)" />
      <rect className="generating-line generating-line-1" x={4} y={4} width={8} height={1} fill="var(--text-2)" />
      <rect className="generating-line generating-line-2" x={4} y={7} width={7} height={1} fill="var(--text-2)" />
      <rect className="generating-line generating-line-3" x={4} y={10} width={5} height={1} fill="var(--text-2)" />
      <rect className="generating-cursor" x={10} y={9} width={1} height={3} fill="var(--accent)" />
    </svg>
  );
}
