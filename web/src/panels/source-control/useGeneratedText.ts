// The generated text of a dialog (commit message, merge message, pull-request text): subscribe to
// the core's `agent-event`, and only once that holds ask for the text, so the answer cannot slip
// past. The dialog waits at most GENERATION_LIMIT_MS, the user can stop waiting at any time, and a
// text that arrives after the user started writing is dropped. One request per opening.
import { useCallback, useEffect, useRef, useState } from 'react';
import { AGENT_EVENT, AGENT_REMOVED, listenTo } from '../../bridge/events';
import { type Unlisten } from '../../bridge/invoke';
import { ignoreFailure } from '../../lib/failures';

/** How long a dialog shows the generating indicator before it offers the empty form. */
export const GENERATION_LIMIT_MS = 35_000;

export interface GeneratedTextOptions {
  /** The `agent_id` the events carry: the agent's id, or "workspace-..." for a workspace. */
  eventAgentId: string;
  /** The event types of this text, for example "MergeMessageGenerated" / "MergeMessageFailed". */
  generatedType: string;
  failedType: string;
  /** Asks the core for the text; a rejection counts as a failed generation. */
  request: () => Promise<unknown>;
  /** Receives a non-empty generated text while the user has not taken over the form. */
  onText: (text: string) => void;
  /** Called when the agent is removed (only where the text belongs to an agent). */
  onAgentRemoved?: () => void;
}

export interface GeneratedText {
  generating: boolean;
  /** The generation failed or was refused (not set by the time limit). */
  failed: boolean;
  /** The user typed or chose to write their own: later texts are dropped. */
  takeOver: () => void;
}

/** The workspace form of the events' `agent_id`: "workspace-" and the path with \ / : as "-". */
export function workspaceEventId(workspacePath: string): string {
  return `workspace-${workspacePath.replace(/[\\/:]/g, '-')}`;
}

export function useGeneratedText(options: GeneratedTextOptions): GeneratedText {
  const [generating, setGenerating] = useState(true);
  const [failed, setFailed] = useState(false);
  const editedRef = useRef(false);
  // The latest callbacks, so the subscription made at opening calls what the dialog has now.
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const { eventAgentId } = options;

  useEffect(() => {
    let open = true;
    const unlisteners: Unlisten[] = [];
    const keep = (unlisten: Unlisten) => {
      if (open) unlisteners.push(unlisten);
      else unlisten();
    };
    const fail = () => {
      if (!open) return;
      setGenerating(false);
      setFailed(true);
    };
    setGenerating(true);
    setFailed(false);

    const timer = setTimeout(() => setGenerating(false), GENERATION_LIMIT_MS);

    listenTo(AGENT_EVENT, (payload) => {
      if (!open || payload?.agent_id !== eventAgentId) return;
      const event = payload.event as { type?: unknown; message?: unknown } | undefined;
      const { generatedType, failedType } = optionsRef.current;
      if (event?.type === generatedType) {
        // An empty text is no answer: the indicator stays until the time limit.
        if (typeof event.message !== 'string' || event.message.trim() === '') return;
        setGenerating(false);
        if (!editedRef.current) optionsRef.current.onText(event.message);
      } else if (event?.type === failedType) {
        fail();
      }
    })
      .then((unlisten) => {
        keep(unlisten);
        if (!open) return;
        optionsRef.current.request().catch(fail);
      })
      .catch(fail);

    if (optionsRef.current.onAgentRemoved) {
      ignoreFailure(
        listenTo(AGENT_REMOVED, (payload) => {
          if (open && payload?.agent_id === eventAgentId) optionsRef.current.onAgentRemoved?.();
        }).then(keep),
      );
    }

    return () => {
      open = false;
      clearTimeout(timer);
      for (const unlisten of unlisteners.splice(0)) unlisten();
    };
  }, [eventAgentId]);

  const takeOver = useCallback(() => {
    editedRef.current = true;
    setGenerating(false);
  }, []);

  return { generating, failed, takeOver };
}

/**
 * A generated pull-request text as title and description: the title is what comes before the
 * first blank line, else the first line, else the whole text; the description is the rest. Both
 * trimmed.
 */
export function splitPrText(text: string): { title: string; description: string } {
  const normalized = text.replace(/\r\n/g, '\n');
  const blank = normalized.indexOf('\n\n');
  if (blank >= 0) {
    return { title: normalized.slice(0, blank).trim(), description: normalized.slice(blank + 2).trim() };
  }
  const lineBreak = normalized.indexOf('\n');
  if (lineBreak >= 0) {
    return { title: normalized.slice(0, lineBreak).trim(), description: normalized.slice(lineBreak + 1).trim() };
  }
  return { title: normalized.trim(), description: '' };
}
