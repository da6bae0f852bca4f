// Small line icons shared by the widgets and the frame. They draw in the current text colour.
import type { ReactNode } from 'react';

interface IconProps {
  size?: number;
  className?: string;
}

/** The one shell of every line icon: a square box of `box` units stroked in the text colour. */
function LineIcon({
  size,
  box,
  className,
  children,
}: {
  size: number;
  box: number;
  className: string;
  children: ReactNode;
}) {
  return (
    <svg
      width={size}
      height={size}
      viewBox={`0 0 ${box} ${box}`}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export function CloseIcon({ size = 16, className = '' }: IconProps) {
  return (
    <LineIcon size={size} box={16} className={className}>
      <path d="M4 4l8 8M12 4l-8 8" />
    </LineIcon>
  );
}

export function ChevronRightIcon({ size = 12, className = '' }: IconProps) {
  return (
    <LineIcon size={size} box={12} className={className}>
      <polyline points="4.5 2.5 7.5 6 4.5 9.5" />
    </LineIcon>
  );
}

export function ChevronDownIcon({ size = 10, className = '' }: IconProps) {
  return (
    <LineIcon size={size} box={10} className={className}>
      <polyline points="2 3.5 5 6.5 8 3.5" />
    </LineIcon>
  );
}

export function WarningIcon({ size = 20, className = '' }: IconProps) {
  return (
    <LineIcon size={size} box={20} className={className}>
      <path d="M10 2.5L18 16.5H2z" />
      <path d="M10 8v4M10 14.2v.1" />
    </LineIcon>
  );
}
