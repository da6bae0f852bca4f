// The Run and Stop buttons of the run panel's toolbar: an icon, and the label where there is room.
import type { ReactNode } from 'react';

interface RunButtonProps {
  label: string;
  wide: boolean;
  onClick: () => void;
  disabled?: boolean;
  icon: ReactNode;
  tone: 'run' | 'stop';
}

export function RunButton({ label, wide, onClick, disabled = false, icon, tone }: RunButtonProps) {
  const colours =
    tone === 'run'
      ? 'text-status-success enabled:hover:bg-status-success-dim'
      : 'text-status-error enabled:hover:bg-status-error-dim';
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className={`flex h-6 items-center gap-1 rounded-md border border-border bg-bg-2 px-2 text-[12px] disabled:opacity-50 ${colours}`}
    >
      {icon}
      {wide && <span>{label}</span>}
    </button>
  );
}

export function PlayIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <path d="M2 1l7 4-7 4z" fill="currentColor" />
    </svg>
  );
}

export function StopIcon() {
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <rect x="1.5" y="1.5" width="7" height="7" fill="currentColor" />
    </svg>
  );
}
