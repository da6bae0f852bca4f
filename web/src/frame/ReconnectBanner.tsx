// Under the title bar while the saved session's agents are being reconnected.
import { useAgentStore } from '../stores/agentStore';

export function ReconnectBanner() {
  const restoring = useAgentStore((state) => state.isRestoring);
  if (!restoring) return null;
  return (
    <div className="w-full shrink-0 border-b border-border bg-bg-1 py-2 text-center font-body text-[12px] text-text-2">
      Reconnecting to agents...
    </div>
  );
}
