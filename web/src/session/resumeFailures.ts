// The two actions on a saved agent that could not be resumed: try again, or remove it. Removing
// deletes its worktree and branch as removing a running agent does, and since its work cannot be
// looked at while it does not run, a workspace agent's removal always asks first.
import { failureText } from '../bridge/invoke';
import { confirmUncheckedKill, removeAgentNamingKeptWork } from '../stores/agentRemoval';
import { useAgentStore } from '../stores/agentStore';
import { useResumeFailureStore } from '../stores/resumeFailureStore';
import { resumeAgent } from './sessionRestore';

function failureOf(agentId: string) {
  return useResumeFailureStore.getState().failures.find((failure) => failure.saved.info.id === agentId);
}

/** Starts the agent again as the restore did; a new failure keeps it listed with the new reason. */
export async function retryResume(agentId: string): Promise<void> {
  const failure = failureOf(agentId);
  if (!failure || failure.busy) return;
  useResumeFailureStore.getState().setBusy(agentId, true);
  const resumed = await resumeAgent(failure.saved);
  if (!resumed) useResumeFailureStore.getState().setBusy(agentId, false);
  useAgentStore
    .getState()
    .setStatusMessage(
      resumed ? `${failure.saved.info.name} resumed` : `${failure.saved.info.name} could not be resumed`,
    );
}

/** Removes the agent from the session with what it worked in, after asking. */
export async function removeFailedResume(agentId: string): Promise<void> {
  const failure = failureOf(agentId);
  if (!failure || failure.busy) return;
  const { info } = failure.saved;
  if (info.workspace_path && !(await confirmUncheckedKill())) return;
  useResumeFailureStore.getState().setBusy(agentId, true);
  try {
    await removeAgentNamingKeptWork(agentId);
    useResumeFailureStore.getState().forget(agentId);
    useAgentStore.getState().onAgentRemoved(agentId);
    useAgentStore.getState().setStatusMessage('Agent removed');
  } catch (reason) {
    useResumeFailureStore.getState().setBusy(agentId, false);
    useAgentStore.getState().setStatusMessage(`Failed to remove agent: ${failureText(reason, 'unknown error')}`);
  }
}
