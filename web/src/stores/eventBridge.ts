// The page's central subscriber: it keeps the agent store current with the core's agent, output,
// skill, title and run events, and raises a desktop notification when an agent finishes while the
// window is hidden. Other page parts subscribe themselves to the events that concern only them.
import { useEffect } from 'react';
import { listenTo, type EventName, type EventPayloads } from '../bridge/events';
import {
  AGENT_EVENT,
  AGENT_OUTPUT,
  AGENT_REMOVED,
  AGENT_SPAWNED,
  AGENT_STATE_CHANGED,
  GIT_STATUS_CHANGED,
  RUN_OUTPUT,
  RUN_STATE_CHANGED,
  RUN_URL_DETECTED,
  SHELL_OUTPUT,
} from '../bridge/events';
import { OutputCollector } from '../bridge/outputFlow';
import type { Unlisten } from '../bridge/invoke';
import { backendApi } from '../bridge/backendApi';
import { sendNotification } from '../bridge/transport';
import { parseAgentState } from '../lib/agentUtils';
import { useAgentStore, type AgentStoreHook } from './agentStore';
import type { AgentInfo } from '../types/agent';
import { droppingFailure } from '../lib/failures';

/**
 * Notifies "{name} has finished" when an agent's record reports it idle while the page is hidden.
 * Never rejects: a missing or refused notification facility means no notification.
 */
export async function notifyAgentFinished(info: AgentInfo): Promise<void> {
  if (!document.hidden) return;
  if (parseAgentState(info.state).state !== 'idle') return;
  // Nothing is retried or reported.
  await droppingFailure(sendNotification('Vorn', `${info.name} has finished`));
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function isAgentRecord(value: unknown): value is AgentInfo {
  return isObject(value) && typeof value.id === 'string';
}

function isTerminalOutput(value: unknown): value is { agent_id: string; data: string } {
  return isObject(value) && typeof value.agent_id === 'string' && typeof value.data === 'string';
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

type Handler = (payload: unknown) => void;

// The ten subscriptions, in the order they are requested. Payloads are checked before use, so a
// malformed event is dropped instead of breaking the store. Terminal output goes through the
// collector, which updates the store once per frame and acknowledges it to the core.
function bridgeHandlers(store: AgentStoreHook, output: OutputCollector): Array<[EventName, Handler]> {
  const actions = () => store.getState();
  return [
    [
      AGENT_STATE_CHANGED,
      (payload) => {
        if (!isAgentRecord(payload)) return;
        actions().updateAgent(payload);
        void notifyAgentFinished(payload);
      },
    ],
    [
      AGENT_OUTPUT,
      (payload) => {
        if (isTerminalOutput(payload)) output.agentOutput(payload.agent_id, payload.data);
      },
    ],
    [
      AGENT_SPAWNED,
      (payload) => {
        if (isAgentRecord(payload)) actions().addAgent(payload);
      },
    ],
    [
      AGENT_REMOVED,
      (payload) => {
        if (isObject(payload) && typeof payload.agent_id === 'string') actions().onAgentRemoved(payload.agent_id);
      },
    ],
    [
      GIT_STATUS_CHANGED,
      (payload) => {
        if (isAgentRecord(payload)) actions().updateAgent(payload);
      },
    ],
    [
      AGENT_EVENT,
      (payload) => {
        if (!isObject(payload) || typeof payload.agent_id !== 'string' || !isObject(payload.event)) return;
        const event = payload.event;
        if (event.type === 'SkillInvoked' && nonEmptyText(event.skill))
          actions().addPendingSkill(payload.agent_id, event.skill);
        else if (event.type === 'TitleInferred' && nonEmptyText(event.title))
          actions().setAgentTitle(payload.agent_id, event.title);
        // The core reports a run's addresses only this way, with the run's id as `agent_id`.
        else if (event.type === 'UrlDetected' && nonEmptyText(event.url))
          actions().addRunUrl(
            payload.agent_id,
            event.url,
            typeof event.replaces === 'string' ? event.replaces : undefined,
          );
      },
    ],
    [
      RUN_OUTPUT,
      (payload) => {
        // The core files a run's output under the run's id in `agent_id`.
        if (isTerminalOutput(payload)) output.runOutput(payload.agent_id, payload.data);
      },
    ],
    [
      RUN_STATE_CHANGED,
      (payload) => {
        if (isObject(payload) && typeof payload.run_id === 'string' && payload.health !== undefined) {
          actions().updateRunHealth(
            payload.run_id,
            payload.health as EventPayloads[typeof RUN_STATE_CHANGED]['health'],
          );
        }
      },
    ],
    [
      RUN_URL_DETECTED,
      (payload) => {
        if (isObject(payload) && typeof payload.run_id === 'string' && nonEmptyText(payload.url)) {
          actions().addRunUrl(payload.run_id, payload.url);
        }
      },
    ],
    [
      SHELL_OUTPUT,
      (payload) => {
        // The shell panel writes it; here it is counted for the acknowledgement.
        if (isTerminalOutput(payload)) output.shellOutput(payload.agent_id, payload.data);
      },
    ],
  ];
}

/**
 * Lists the agents the core already runs. After a reload of the page (the desktop layer reloads it
 * when its web process crashed) the core still has its agents while the new page starts empty.
 * Asked once the subscriptions stand, so no agent falls between the answer and the events; an
 * agent whose removal arrived while the answer was on its way is left out. A failure lists nothing.
 */
async function listRunningAgents(
  store: AgentStoreHook,
  removedMeanwhile: ReadonlySet<string>,
  stopped: () => boolean,
): Promise<void> {
  // An unanswered list leaves the store as the events made it.
  const running: unknown = await droppingFailure(backendApi.getAgents());
  if (stopped() || !Array.isArray(running)) return;
  for (const info of running) {
    if (isAgentRecord(info) && !removedMeanwhile.has(info.id)) store.getState().addAgent(info);
  }
}

/**
 * Subscribes the bridge's handlers and returns the function that ends every subscription. All
 * requests go out at once; events arriving meanwhile are handled by those already confirmed.
 * Stopping before the confirmations arrive removes each subscription as soon as it exists, and
 * handlers do nothing once stopped. When any request fails, the confirmed ones are removed too, so
 * the bridge is either whole or absent.
 */
export function startEventBridge(store: AgentStoreHook = useAgentStore): () => void {
  let stopped = false;
  let unlisteners: Unlisten[] = [];
  // Removals seen before the list of running agents has arrived; null once it has.
  let removed: Set<string> | null = new Set<string>();
  const output = new OutputCollector((agents, runs) => store.getState().takeTerminalOutput(agents, runs, Date.now()));
  const requests = bridgeHandlers(store, output).map(([event, handler]) =>
    listenTo(event, (payload: unknown) => {
      if (stopped) return;
      if (removed && event === AGENT_REMOVED && isObject(payload) && typeof payload.agent_id === 'string') {
        removed.add(payload.agent_id);
      }
      handler(payload);
    }),
  );
  void Promise.allSettled(requests).then((outcomes) => {
    const confirmed = outcomes.flatMap((outcome) => (outcome.status === 'fulfilled' ? [outcome.value] : []));
    const failure = outcomes.find((outcome) => outcome.status === 'rejected');
    if (failure) {
      console.error('The event bridge could not subscribe:', failure.reason);
      stopped = true;
    }
    if (stopped) {
      for (const unlisten of confirmed) unlisten();
      output.stop();
      return;
    }
    unlisteners = confirmed;
    void listRunningAgents(store, removed ?? new Set(), () => stopped).finally(() => {
      removed = null;
    });
  });
  return () => {
    stopped = true;
    for (const unlisten of unlisteners.splice(0)) unlisten();
    output.stop();
  };
}

// The page holds one bridge however often the root mounts. React's strict mode mounts, unmounts
// and mounts again at once; ending the subscriptions only when no user is left after the current
// task's synchronous work keeps one set of subscriptions through that, with no gap in which
// events would be lost and no second set that would handle them twice.
let shared: { users: number; stop: () => void } | null = null;

/** Takes a share of the page's event bridge; the returned function gives it back. */
export function acquireEventBridge(): () => void {
  if (!shared) shared = { users: 0, stop: startEventBridge() };
  const held = shared;
  held.users += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    held.users -= 1;
    if (held.users > 0) return;
    queueMicrotask(() => {
      if (held.users > 0 || shared !== held) return;
      shared = null;
      held.stop();
    });
  };
}

/** Mounts the event bridge for as long as the calling component (the application root) lives. */
export function useBackendEvents(): void {
  useEffect(() => acquireEventBridge(), []);
}
