// The page-wide registry of mounted conversation terminals, by agent id. The session save reads
// `__xterm_serialize_addons` to store each agent's screen; both maps hold the terminal's handle,
// whose `serialize()` gives the screen as escape-sequence text.
import type { TerminalHandle } from './TerminalView';

declare global {
  interface Window {
    __xterm_terminals?: Record<string, TerminalHandle>;
    __xterm_serialize_addons?: Record<string, Pick<TerminalHandle, 'serialize'>>;
  }
}

/**
 * Registers the agent's terminal, and what gives its text (the terminal itself unless given); the
 * returned function removes them again (if still its own).
 */
export function registerTerminal(
  agentId: string,
  terminal: TerminalHandle,
  serializer: Pick<TerminalHandle, 'serialize'> = terminal,
): () => void {
  const terminals = (window.__xterm_terminals ??= {});
  const serializers = (window.__xterm_serialize_addons ??= {});
  terminals[agentId] = terminal;
  serializers[agentId] = serializer;
  return () => {
    if (terminals[agentId] === terminal) delete terminals[agentId];
    if (serializers[agentId] === serializer) delete serializers[agentId];
  };
}

/** The open conversation terminal of the agent, if any. */
export function terminalOf(agentId: string): TerminalHandle | undefined {
  return window.__xterm_terminals?.[agentId];
}
