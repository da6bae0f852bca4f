// The empty state a panel shows until its subsystem's page code is built.

export function PanelPlaceholder({ title, hint }: { title: string; hint?: string }) {
  return (
    <div
      className="flex h-full w-full flex-col items-center justify-center gap-1 bg-bg-0 p-4 text-center select-none"
      data-panel-placeholder={title}
    >
      <span className="text-[13px] text-text-2">{title}</span>
      {hint && <span className="text-[12px] text-text-3">{hint}</span>}
    </div>
  );
}
