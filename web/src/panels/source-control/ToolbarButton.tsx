// A button of the source-control toolbars (the git actions above the changes, the branch actions
// above the commits): an icon, its word from LABEL_MIN_WIDTH on, and either a count badge or,
// while its action runs, a spinner in place of the icon and a pulsing "...".
import type { ReactNode } from 'react';
import { Spinner } from '../../ui/toasts/Spinner';

/** A toolbar shows its buttons' words from this width on. */
export const LABEL_MIN_WIDTH = 250;

/** The drawing attributes of the toolbars' 14-pixel line icons. */
export const toolbarIconProps = {
  width: 14,
  height: 14,
  viewBox: '0 0 16 16',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.5,
  strokeLinecap: 'round' as const,
  strokeLinejoin: 'round' as const,
  'aria-hidden': true,
};

interface ToolbarButtonProps {
  label: string;
  /** The accessible name; the label unless given. */
  ariaLabel?: string;
  showLabel: boolean;
  disabled: boolean;
  title?: string;
  running?: boolean;
  badge?: number;
  onClick: () => void;
  icon: ReactNode;
}

export function ToolbarButton({
  label,
  ariaLabel,
  showLabel,
  disabled,
  title,
  running = false,
  badge,
  onClick,
  icon,
}: ToolbarButtonProps) {
  return (
    <button
      type="button"
      aria-label={ariaLabel ?? label}
      title={title}
      disabled={disabled}
      onClick={onClick}
      className="flex items-center gap-1 rounded-md px-2 py-1 text-[12px] text-text-1 hover:bg-bg-2 disabled:cursor-default disabled:opacity-40 disabled:hover:bg-transparent"
    >
      {running ? <Spinner size={14} /> : icon}
      {showLabel && <span>{label}</span>}
      {running && <span className="animate-pulse">...</span>}
      {badge !== undefined && badge > 0 && (
        <span className="rounded-full bg-accent-dim px-1.5 text-[10px] font-medium text-text-0">{badge}</span>
      )}
    </button>
  );
}
