// The title bar along the top edge: the mark, the menu bar, a stretch by which the window is
// dragged, and the window buttons. Elements carrying `data-drag-region` are handled by the
// desktop layer: a primary press on the element itself moves the window, a double click toggles
// maximize.
import type { ActionRegistry } from './actionRegistry';
import { MenuBar } from './MenuBar';
import { WindowControls } from './WindowControls';

export function TitleBar({ actions }: { actions: ActionRegistry }) {
  return (
    <div className="flex h-9 shrink-0 items-stretch border-b border-border bg-bg-0 select-none">
      <div data-drag-region="" className="flex items-center pr-2 pl-3">
        <Mark />
      </div>
      <MenuBar actions={actions} />
      <div data-drag-region="" className="h-full flex-1" />
      <WindowControls />
    </div>
  );
}

/** A small circle with two lines spreading from it: agents branching out of one repository. */
function Mark() {
  return (
    <svg
      width={14}
      height={14}
      viewBox="0 0 14 14"
      fill="none"
      stroke="var(--accent)"
      strokeWidth={1.5}
      strokeLinecap="round"
      aria-hidden="true"
      // Presses go to the drag region itself, not to the drawing inside it.
      className="pointer-events-none"
    >
      <circle cx={3.5} cy={3.5} r={2} />
      <path d="M5 5l7.5 3M5 5l3 7.5" />
    </svg>
  );
}
