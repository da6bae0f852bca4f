// A quarter arc turning once a second, shown in a button while its action runs.

interface SpinnerProps {
  size?: number;
  className?: string;
}

export function Spinner({ size = 14, className = '' }: SpinnerProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2.5}
      strokeLinecap="round"
      aria-hidden="true"
      className={`animate-spin ${className}`}
    >
      <path d="M12 2a10 10 0 0 1 10 10" />
    </svg>
  );
}
