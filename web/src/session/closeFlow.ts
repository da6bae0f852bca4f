// What a close request of the main window does. Without running agents the session is saved and
// the program exits; otherwise the user chooses: save the session and stop the agents (their
// worktrees stay for the next start), or clear the session and end the agents, or stay open.
// A restart (to put an update in place) takes the same road: it asks the same question when agents
// run, saves the session and stops the agents before the program starts again, so the next start
// resumes them.
import { backendApi } from '../bridge/backendApi';
import { failureText } from '../bridge/invoke';
import { droppingFailure } from '../lib/failures';
import { isRunActive } from '../lib/runHealth';
import { assessAgent } from '../stores/agentActions';
import { useAgentStore } from '../stores/agentStore';
import { showConfirm } from '../stores/dialogStore';
import { showToast } from '../stores/toastStore';
import type { StoreAgent } from '../types/agent';
import { installUpdateOnQuit } from '../update/autoUpdater';
import { restartApp } from '../frame/restartApp';
import { holdAutosave, saveSession } from './sessionSave';

export const CLOSE_TITLE = 'Close Vorn';
export const RESTART_TITLE = 'Restart Vorn';

export function closeMessage(running: number, runs = 0): string {
  const agents = `${running} agent${running > 1 ? 's are' : ' is'} still running.`;
  const scripts = runs > 0 ? ` ${runs} script run${runs > 1 ? 's are' : ' is'} still going and will be stopped.` : '';
  return `${agents}${scripts} What would you like to do?`;
}

/** The runs (dev servers, builds) still going; closing stops them all. */
function activeRunCount(): number {
  return Object.values(useAgentStore.getState().runProcesses).filter((run) => isRunActive(run.health)).length;
}

function runningAgents(): StoreAgent[] {
  return useAgentStore.getState().agents.filter((agent) => agent._state !== 'idle');
}

let flowRunning = false;

// A save that fails keeps the program open: exiting would lose the session.
async function savedOrReported(): Promise<boolean> {
  try {
    await saveSession();
    return true;
  } catch (reason) {
    const text = failureText(reason, 'unknown error');
    showToast(`Could not save the session, so Vorn stays open: ${text}`, 'error', 10_000);
    return false;
  }
}

// Ends the running agents. One whose worktree holds uncommitted changes or whose branch holds
// unmerged commits, or whose changes could not be read at all, is only stopped: its worktree and
// branch stay for the user (the next start's orphan clean-up spares them). The others are removed
// with their worktree and branch.
async function killOrKeep(running: readonly StoreAgent[]): Promise<void> {
  await Promise.all(
    running.map(async (agent) => {
      const risk = await droppingFailure(assessAgent(agent), null);
      const keep = risk === null || risk.uncommitted !== null || risk.unmerged !== null || risk.unchecked;
      await droppingFailure(keep ? backendApi.stopAgent(agent.id) : backendApi.removeAgent(agent.id));
    }),
  );
}

async function exitProgram(): Promise<void> {
  await droppingFailure(installUpdateOnQuit());
  await backendApi.exitApp();
}

/** One close request. A request that arrives while an earlier one is still being handled is ignored. */
export async function runCloseFlow(): Promise<void> {
  if (flowRunning) return;
  flowRunning = true;
  holdAutosave(true);
  let leaving = false;
  try {
    const running = runningAgents();
    if (running.length === 0) {
      if (!(await savedOrReported())) return;
    } else {
      const answer = await showConfirm({
        title: CLOSE_TITLE,
        message: closeMessage(running.length, activeRunCount()),
        okLabel: 'Save and Exit',
        cancelLabel: 'Kill and Exit',
      });
      if (answer === null) return;
      if (answer) {
        if (!(await savedOrReported())) return;
        await Promise.all(running.map((agent) => droppingFailure(backendApi.stopAgent(agent.id))));
      } else {
        await droppingFailure(backendApi.clearSession());
        await killOrKeep(running);
      }
    }
    leaving = true;
    await exitProgram();
  } catch {
    leaving = true;
    await droppingFailure(backendApi.exitApp());
  } finally {
    flowRunning = false;
    if (!leaving) holdAutosave(false);
  }
}

/**
 * A restart of the program. `prepare` (putting the downloaded update in place) runs once the user
 * has agreed and the session is saved; only then are the running agents stopped and the program
 * started again. Answers whether the restart went ahead; a failure of `prepare` or of the restart
 * rejects, with the program (and, before the agents were stopped, every agent) still running.
 */
export async function runRestartFlow(prepare: () => Promise<void>): Promise<boolean> {
  if (flowRunning) return false;
  flowRunning = true;
  holdAutosave(true);
  try {
    const running = runningAgents();
    if (running.length > 0) {
      const answer = await showConfirm({
        title: RESTART_TITLE,
        message: closeMessage(running.length, activeRunCount()),
        okLabel: 'Save and Restart',
        cancelLabel: 'Cancel',
      });
      if (answer !== true) return false;
    }
    if (!(await savedOrReported())) return false;
    await prepare();
    await Promise.all(running.map((agent) => droppingFailure(backendApi.stopAgent(agent.id))));
    await restartApp();
    return true;
  } finally {
    flowRunning = false;
    holdAutosave(false);
  }
}
