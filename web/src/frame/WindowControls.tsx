// Minimize, maximize or restore, and close, drawn by the page because the window has no frame.
import { useEffect, useState, type ReactNode } from 'react';
import { droppingFailure, ignoreFailure } from '../lib/failures';
import {
  closeWindow,
  isWindowMaximized,
  minimizeWindow,
  onWindowResized,
  toggleMaximizeWindow,
  type Unlisten,
} from '../bridge/transport';

export function WindowControls() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let active = true;
    let unlisten: Unlisten | null = null;
    // A failed query leaves the button as it was.
    const refresh = () =>
      droppingFailure(
        isWindowMaximized().then((value) => {
          if (active) setMaximized(value);
        }),
      );
    void refresh();
    ignoreFailure(
      onWindowResized(() => void refresh()).then((stop) => {
        if (active) unlisten = stop;
        else stop();
      }),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  return (
    <div role="group" aria-label="Window controls" className="flex h-full shrink-0">
      <ControlButton label="Minimize" onClick={() => ignoreFailure(minimizeWindow())}>
        <svg width={10} height={10} viewBox="0 0 10 10" aria-hidden="true">
          <rect x={0} y={4.5} width={10} height={1} fill="currentColor" />
        </svg>
      </ControlButton>
      <ControlButton label={maximized ? 'Restore' : 'Maximize'} onClick={() => ignoreFailure(toggleMaximizeWindow())}>
        {maximized ? (
          <svg width={10} height={10} viewBox="0 0 10 10" fill="none" stroke="currentColor" aria-hidden="true">
            <rect x={0.5} y={2.5} width={7} height={7} />
            <path d="M2.5 2.5V0.5h7v7h-2" />
          </svg>
        ) : (
          <svg width={9} height={9} viewBox="0 0 9 9" fill="none" stroke="currentColor" aria-hidden="true">
            <rect x={0.5} y={0.5} width={8} height={8} />
          </svg>
        )}
      </ControlButton>
      {/* The core turns the close request into its close flow; nothing ends here. */}
      <ControlButton label="Close" danger onClick={() => ignoreFailure(closeWindow())}>
        <svg width={10} height={10} viewBox="0 0 10 10" stroke="currentColor" strokeWidth={1.1} aria-hidden="true">
          <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
        </svg>
      </ControlButton>
    </div>
  );
}

function ControlButton({
  label,
  danger = false,
  onClick,
  children,
}: {
  label: string;
  danger?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  const hover = danger ? 'hover:bg-status-error hover:text-white' : 'hover:bg-bg-2';
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`flex h-9 w-[46px] items-center justify-center rounded-none text-text-2 focus-visible:outline-1 focus-visible:outline-accent ${hover}`}
    >
      {children}
    </button>
  );
}
