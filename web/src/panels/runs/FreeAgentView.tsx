// What the run panel shows for a free agent, which has no workspace to run anything in.
export function FreeAgentView() {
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
