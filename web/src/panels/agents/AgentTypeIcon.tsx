// A 12-pixel mark for the agent's program, in the theme's colour for that program.

export function AgentTypeIcon({ agentType }: { agentType: string }) {
  const isCodex = agentType === 'Codex';
  const label = isCodex ? 'Codex agent' : 'Claude agent';
  return (
    <svg
      width={12}
      height={12}
      viewBox="0 0 12 12"
      role="img"
      aria-label={label}
      className="shrink-0"
      style={{ fill: isCodex ? 'var(--agent-codex)' : 'var(--agent-claude)' }}
    >
      {isCodex ? (
        // A hexagon for Codex.
        <path d="M6 0.5 10.8 3.25v5.5L6 11.5 1.2 8.75v-5.5z" />
      ) : (
        // A four-pointed spark for Claude.
        <path d="M6 0.5c.5 2.6 2 4.4 5.5 5.5C8 7.1 6.5 8.9 6 11.5 5.5 8.9 4 7.1.5 6 4 4.9 5.5 3.1 6 .5z" />
      )}
    </svg>
  );
}

/** "Codex" for Codex agents, "Claude" for anything else. */
export function agentTypeLabel(agentType: string): string {
  return agentType === 'Codex' ? 'Codex' : 'Claude';
}
