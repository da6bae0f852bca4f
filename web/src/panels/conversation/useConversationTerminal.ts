// The life of one shown conversation terminal: borrowed from the agent's screens, told its size,
// registered for the session's save, focused, and revealed only once it has a usable size and
// has parsed what it was given, so the user never sees a half-filled or one-row terminal.
import { useLayoutEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { MIN_USABLE_ROWS, noteConversationSize } from '../../lib/conversationSize';
import { useAgentStore } from '../../stores/agentStore';
import type { TerminalHandle, TerminalViewProps } from '../../ui/TerminalView';
import type { TerminalModules } from '../../ui/terminalModules';
import { registerTerminal } from '../../ui/terminalRegistry';
import { keyboardLeftAt } from '../../ui/focusHome';
import {
  borrowScreen,
  completeScrollback,
  isScreenShownAtOnce,
  isScreenParsed,
  returnScreen,
} from '../../ui/conversationScreens';
import { conversationTakesFocus } from './conversationFocus';
import { interceptConversationKey, sendTypedInput } from './conversationInput';
import { useHeldNarrowing } from './useHeldNarrowing';

// Per shown terminal; kept in a ref because none of it is drawn.
interface Session {
  terminal: TerminalHandle | null;
  revealPending: boolean;
  notRespondingShown: boolean;
  /**
   * Until the terminal has taken the keyboard it is to take: where the keyboard was when the
   * conversation was asked for. Null once taken, or when it is not to take it.
   */
  focusClaim: { from: Element | null } | null;
}

type TerminalCallbacks = Required<
  Pick<TerminalViewProps, 'borrow' | 'onReady' | 'onResize' | 'holdNarrowing' | 'onData' | 'interceptKey'>
>;

export interface ConversationTerminal {
  /** False until the terminal may be seen. */
  revealed: boolean;
  /** The shown terminal, or null. */
  terminal(): TerminalHandle | null;
  /** What the terminal view is given. */
  callbacks: TerminalCallbacks;
}

/**
 * `notesSize`: its fitted size is the size new agents start at (not while a closing bar takes a
 * row of the panel).
 */
export function useConversationTerminal(agentId: string, notesSize: boolean): ConversationTerminal {
  const notesSizeRef = useRef(notesSize);
  notesSizeRef.current = notesSize;
  const noteSize = (terminal: TerminalHandle) => {
    if (notesSizeRef.current) noteConversationSize(terminal.cols, terminal.rows);
  };
  // A live terminal is shown at once, and so is one kept as text that is parsed as it is borrowed,
  // before the frame (in the first render: a later one would come a frame late); one built now
  // from the buffer waits until it has parsed what it was given.
  const [liveAlready] = useState(() => isScreenShownAtOnce(agentId));
  const session = useRef<Session>({
    terminal: null,
    revealPending: !liveAlready,
    notRespondingShown: false,
    focusClaim: null,
  });
  const [revealed, setRevealed] = useState(liveAlready);
  const terminal = () => session.current.terminal;
  const narrowing = useHeldNarrowing(agentId, terminal);

  // A hidden terminal cannot take the keyboard: it takes it as it opens if it shows at once, else
  // in the render that reveals it (a frame asked for at the reveal may come before that render on
  // a busy machine). Never from where somebody moved the keyboard meanwhile.
  const takeFocus = () => {
    const current = session.current;
    if (!current.focusClaim || !current.terminal) return;
    if (!keyboardLeftAt(current.focusClaim.from)) {
      current.focusClaim = null;
      return;
    }
    current.terminal.focus();
    if (current.terminal.hasFocus()) current.focusClaim = null;
  };
  useLayoutEffect(() => {
    if (revealed) takeFocus();
  }, [revealed]);

  const reveal = () => {
    const current = session.current;
    if (!current.revealPending) return;
    current.revealPending = false;
    setRevealed(true);
  };
  // Shown once it is laid out and has parsed everything it was given so far.
  const revealWhenReady = (shown: TerminalHandle) => {
    if (!session.current.revealPending || shown.rows <= MIN_USABLE_ROWS) return;
    if (isScreenParsed(agentId)) reveal();
    else shown.write('', () => requestAnimationFrame(reveal));
  };

  const borrow = (modules: TerminalModules) => borrowScreen(agentId, modules);

  const onReady = (shown: TerminalHandle) => {
    const current = session.current;
    current.terminal = shown;
    // Shown again narrower, the program has been told the new size already and the terminal
    // narrows after its redraw (holdNarrowing): its old size would undo that.
    if (!narrowing.isHolding()) {
      noteSize(shown);
      ignoreFailure(backendApi.resizePty(agentId, shown.cols, shown.rows));
    }
    // Decided once, now: while the user walks the sidebar with the arrow keys the focus stays there.
    current.focusClaim = conversationTakesFocus(agentId);
    const focusTimer = current.focusClaim && !current.revealPending ? setTimeout(takeFocus, 0) : undefined;
    // A screen built again from its screen alone is saved with all of its text.
    const unregister = registerTerminal(agentId, shown, {
      serialize: (scrollback) => {
        completeScrollback(agentId);
        return shown.serialize(scrollback);
      },
    });
    revealWhenReady(shown);
    return () => {
      clearTimeout(focusTimer);
      current.focusClaim = null;
      current.terminal = null;
      unregister();
      // The session's save takes the screen as it was left when it needs it (savedScreen), so a
      // switch never waits for it.
      returnScreen(agentId);
    };
  };

  const onResize = (shown: TerminalHandle) => {
    noteSize(shown);
    ignoreFailure(backendApi.resizePty(agentId, shown.cols, shown.rows));
    revealWhenReady(shown);
  };

  const onData = (data: string) =>
    sendTypedInput(agentId, data, () => {
      if (session.current.notRespondingShown) return;
      session.current.notRespondingShown = true;
      useAgentStore.getState().setStatusMessage('Agent is not responding — it may have exited');
    });

  return {
    revealed,
    terminal,
    callbacks: {
      borrow,
      onReady,
      onResize,
      holdNarrowing: narrowing.holdNarrowing,
      onData,
      interceptKey: (event: KeyboardEvent) => interceptConversationKey(agentId, event),
    },
  };
}
