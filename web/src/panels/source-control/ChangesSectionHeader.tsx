// The heading of a section of the change list ("Uncommitted", "Committed"): its count, and a
// button that folds it.
import { ChevronDownIcon, ChevronRightIcon } from '../../ui/icons';

interface ChangesSectionHeaderProps {
  label: string;
  count: number;
  collapsed: boolean;
  onToggle: () => void;
}

export function ChangesSectionHeader({ label, count, collapsed, onToggle }: ChangesSectionHeaderProps) {
  return (
    <button
      type="button"
      aria-expanded={!collapsed}
      onClick={(event) => {
        event.stopPropagation();
        onToggle();
      }}
      className="flex w-full items-center gap-1 px-2 py-1 text-left text-[11px] font-medium uppercase tracking-wide text-text-2 hover:text-text-1"
    >
      {collapsed ? <ChevronRightIcon size={10} /> : <ChevronDownIcon size={10} />}
      <span>{label}</span>
      <span className="text-text-3">({count})</span>
    </button>
  );
}
