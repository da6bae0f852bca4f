// Which hidden terminals a switch is likely to go to next, and so keep their views: a view costs
// over a megabyte, so only these keep one while hidden. Any other hidden terminal lets its view
// go, in the freezing's turns: it is kept as text at once (not after a minute), and built again
// from it, view and all, at its selection or its next output (then without a view until it is
// shown or comes within reach).
import { orderAgents } from '../../stores/agentOrder';
import { useAgentStore } from '../../stores/agentStore';
import { screens, type Screen } from './screenRecord';

/** How many of the agents shown last keep their terminals' views while hidden. */
export const RECENT_VIEWS = 4;

/**
 * The agents whose terminals keep their views while hidden: those beside each shown or selected
 * agent in the list (round the ends, as the arrow keys go) and the few shown last, which a user
 * flipping between a handful of agents goes back to. With none selected or shown, the first agent
 * of the list: its view, built ahead, also has the page's first view of a terminal (the slowest:
 * xterm's code runs for the first time, and the terminals' shared style sheet is made) built
 * before the user's first switch rather than in it.
 */
export function readyAgents(): Set<string> {
  const { agents, workspaceOrder, selectedAgentId } = useAgentStore.getState();
  const ordered = orderAgents(agents, workspaceOrder).map((agent) => agent.id);
  const centres = new Set(selectedAgentId === null ? [] : [selectedAgentId]);
  const hidden: Screen[] = [];
  for (const screen of screens.values()) {
    if (screen.shown > 0) centres.add(screen.agentId);
    else if (screen.lastShown > 0) hidden.push(screen);
  }
  const recent = hidden.sort((a, b) => b.lastShown - a.lastShown).slice(0, RECENT_VIEWS);
  const ready = new Set<string>(recent.map((screen) => screen.agentId));
  if (centres.size === 0 && ordered.length > 0) ready.add(ordered[0]);
  for (const centre of centres) {
    const index = ordered.indexOf(centre);
    if (index < 0) continue;
    ready.add(centre);
    ready.add(ordered[(index + 1) % ordered.length]);
    ready.add(ordered[(index - 1 + ordered.length) % ordered.length]);
  }
  return ready;
}
