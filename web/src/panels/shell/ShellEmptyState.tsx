// What the shell terminal panel shows while no agent is selected.
export function ShellEmptyState() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 bg-bg-0 p-6 text-center">
      <svg
        width="40"
        height="40"
        viewBox="0 0 40 40"
        fill="none"
        stroke="currentColor"
        className="text-text-3"
        aria-hidden="true"
      >
        <rect x="4" y="7" width="32" height="26" rx="4" strokeWidth="1.5" />
        <path d="M11 16l5 4-5 4M19 25h8" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
      <p className="text-[13px] text-text-1">Select an agent to open a terminal</p>
      <p className="text-[12px] text-text-3">Select an agent from the sidebar</p>
    </div>
  );
}
