// Each agent's current task and what the page makes of it: the task line the user submitted, when,
// when counted output last came (so whether the agent still works), whether the user has seen
// its finished work, and the skill the task runs. Pure changes; the store applies them.
import {
  entryOf,
  hasEntry,
  onlyChanges,
  withEntry,
  withMember,
  withoutEntry,
  withoutMember,
  type IdMap,
} from '../lib/copyOnWrite';
import {
  LAST_OUTPUT_RESOLUTION_MS,
  WORKING_WINDOW_MS,
  extractSkillsFromMessage,
  isConfirmation,
} from '../lib/agentUtils';
import type { StoreAgent } from '../types/agent';

export interface AgentTaskState {
  /** The last task line submitted to the agent (may be empty). */
  agentTasks: IdMap<string>;
  /** When that line was submitted, in ms since the epoch. */
  agentTaskStartedAt: IdMap<number>;
  /** When counted output last arrived; no entry after a new task line. */
  agentLastOutput: IdMap<number>;
  /** Agents whose finished work the user has seen; kept in local storage. */
  acknowledgedAgents: ReadonlySet<string>;
  agentSkill: IdMap<string | null>;
  agentPendingSkill: IdMap<string | null>;
  agentAwaitingSkillResolution: IdMap<boolean>;
}

export interface AgentTaskActions {
  setLastOutputTime(agentId: string, time: number): void;
  setAgentTask(agentId: string, line: string): void;
  addPendingSkill(agentId: string, skill: string): void;
  resetToReady(agentId: string): void;
  acknowledgeAgent(agentId: string): void;
  acknowledgeAll(): void;
}

export function initialTaskState(acknowledged: ReadonlySet<string>): AgentTaskState {
  return {
    agentTasks: {},
    agentTaskStartedAt: {},
    agentLastOutput: {},
    acknowledgedAgents: acknowledged,
    agentSkill: {},
    agentPendingSkill: {},
    agentAwaitingSkillResolution: {},
  };
}

/** The task members that forget one agent when it is removed. */
export const PER_AGENT_TASK_MEMBERS = [
  'agentTasks',
  'agentTaskStartedAt',
  'agentLastOutput',
  'agentSkill',
  'agentPendingSkill',
  'agentAwaitingSkillResolution',
] as const satisfies ReadonlyArray<keyof AgentTaskState>;

type TaskChange = AgentTaskState | Partial<AgentTaskState>;

/**
 * True while the agent's process runs, it has a task, and that task's output has not yet been
 * silent for longer than the working window.
 */
export function isAgentWorking(
  agent: Pick<StoreAgent, 'id' | '_state'>,
  taskStartedAt: IdMap<number>,
  lastOutput: IdMap<number>,
  now: number = Date.now(),
): boolean {
  if (agent._state !== 'init' || !hasEntry(taskStartedAt, agent.id)) return false;
  const last = entryOf(lastOutput, agent.id);
  return last === undefined || now - last <= WORKING_WINDOW_MS;
}

/** The task members that `resetToReady` and a late selection drop. */
export function readyChanges(state: AgentTaskState, agentId: string): Partial<AgentTaskState> {
  return {
    agentTasks: withoutEntry(state.agentTasks, agentId),
    agentTaskStartedAt: withoutEntry(state.agentTaskStartedAt, agentId),
    agentLastOutput: withoutEntry(state.agentLastOutput, agentId),
    acknowledgedAgents: withMember(state.acknowledgedAgents, agentId),
  };
}

export function countedOutput(state: AgentTaskState, agentId: string, time: number): TaskChange {
  const previous = entryOf(state.agentLastOutput, agentId);
  const taskStart = entryOf(state.agentTaskStartedAt, agentId);
  const gap = previous !== undefined && time - previous > WORKING_WINDOW_MS;
  // Output after a silence counts only when a task was submitted since the last counted output.
  if (gap && !(taskStart !== undefined && taskStart > previous)) return state;
  const firstOfTask = (previous === undefined || gap) && taskStart !== undefined;
  return onlyChanges(state, {
    agentLastOutput: withEntry(state.agentLastOutput, agentId, time),
    // The first output of a new task marks its result as not yet seen.
    acknowledgedAgents: firstOfTask ? withoutMember(state.acknowledgedAgents, agentId) : state.acknowledgedAgents,
  });
}

/**
 * Output while the last recorded output is more recent than the resolution changes nothing about
 * the agent's working state, unless a task was submitted since.
 */
export function throttledOutput(state: AgentTaskState, agentId: string, time: number): TaskChange {
  const previous = entryOf(state.agentLastOutput, agentId);
  const taskStart = entryOf(state.agentTaskStartedAt, agentId);
  const recent = previous !== undefined && time - previous < LAST_OUTPUT_RESOLUTION_MS;
  if (recent && !(taskStart !== undefined && taskStart > previous)) return state;
  return countedOutput(state, agentId, time);
}

export function submittedTask(state: AgentTaskState, agentId: string, line: string): Partial<AgentTaskState> {
  const skills = extractSkillsFromMessage(line);
  const pending = entryOf(state.agentPendingSkill, agentId) ?? null;
  let shown = entryOf(state.agentSkill, agentId) ?? null;
  if (skills.length > 0) shown = skills[0];
  else if (isConfirmation(line) && pending !== null) shown = pending;
  return {
    agentTasks: withEntry(state.agentTasks, agentId, line),
    agentTaskStartedAt: withEntry(state.agentTaskStartedAt, agentId, Date.now()),
    agentLastOutput: withoutEntry(state.agentLastOutput, agentId),
    agentSkill: withEntry(state.agentSkill, agentId, shown),
    agentPendingSkill: withEntry(state.agentPendingSkill, agentId, null),
    agentAwaitingSkillResolution: withEntry(state.agentAwaitingSkillResolution, agentId, skills.length > 0),
  };
}

/** A skill the agent reports: shown at once while its task awaits one, otherwise kept pending. */
export function reportedSkill(state: AgentTaskState, agentId: string, skill: string): TaskChange {
  return entryOf(state.agentAwaitingSkillResolution, agentId) === true
    ? {
        agentSkill: withEntry(state.agentSkill, agentId, skill),
        agentAwaitingSkillResolution: withEntry(state.agentAwaitingSkillResolution, agentId, false),
      }
    : onlyChanges(state, { agentPendingSkill: withEntry(state.agentPendingSkill, agentId, skill) });
}
