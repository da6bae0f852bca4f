// The shape of the agent store: its members by job, each job in its own module with its changes
// (the agent list and selection, the agents' tasks, their output, their runs, what the page
// learns about each agent beside its record, and the page's status), put together here.
import { initialDetailsState, type AgentDetailsActions, type AgentDetailsState } from './agentDetailsState';
import { initialListState, type AgentListActions, type AgentListState } from './agentListState';
import { initialOutputState, type AgentOutputActions, type AgentOutputState } from './agentOutputState';
import { initialRunState, type AgentRunActions, type AgentRunState } from './agentRunState';
import { initialTaskState, type AgentTaskActions, type AgentTaskState } from './agentTaskState';
import { initialPageStatus, type PageStatusActions, type PageStatusState } from './pageStatusState';

export { toStoreAgent, withKnownMembers } from './agentListState';

export interface AgentStoreState
  extends AgentListState, AgentTaskState, AgentOutputState, AgentRunState, AgentDetailsState, PageStatusState {}

export interface AgentStoreActions
  extends
    AgentListActions,
    AgentTaskActions,
    AgentOutputActions,
    AgentRunActions,
    AgentDetailsActions,
    PageStatusActions {}

export type AgentStore = AgentStoreState & AgentStoreActions;

export function initialAgentState(acknowledged: ReadonlySet<string>): AgentStoreState {
  return {
    ...initialListState(),
    ...initialTaskState(acknowledged),
    ...initialOutputState(),
    ...initialRunState(),
    ...initialDetailsState(),
    ...initialPageStatus(),
  };
}
