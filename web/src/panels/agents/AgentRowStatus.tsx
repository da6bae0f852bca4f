// The status line of an agent's row: the status, the time it has lasted, and the row's hotkey.
import type { StatusColorRole } from '../../lib/agentStatus';

const COLOR_CLASS: Record<StatusColorRole, string> = {
  error: 'text-status-error',
  dimmed: 'text-text-3',
  working: 'text-status-working',
  waiting: 'text-status-waiting',
};

/** The faint text of a selected row stands on its raised background: one step stronger there. */
function statusColour(role: StatusColorRole, selected: boolean): string {
  return role === 'dimmed' && selected ? 'text-text-2' : COLOR_CLASS[role];
}

interface Props {
  label: string;
  elapsed: string | null;
  colorRole: StatusColorRole;
  selected: boolean;
  /** The hotkey's text ("Ctrl+1"); null for a row without one. */
  hotkey: string | null;
}

export function AgentRowStatus({ label, elapsed, colorRole, selected, hotkey }: Props) {
  return (
    <div className={`flex items-center gap-1 pl-[18px] text-[11px] ${statusColour(colorRole, selected)}`}>
      <span>{label}</span>
      {elapsed && (
        <>
          <span>·</span>
          <span>{elapsed}</span>
        </>
      )}
      {hotkey !== null && (
        <span className={`ml-auto font-mono text-[10px] ${selected ? 'text-text-2' : 'text-text-3'}`}>{hotkey}</span>
      )}
    </div>
  );
}
