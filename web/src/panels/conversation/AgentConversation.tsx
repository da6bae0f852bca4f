// One agent's conversation terminal: everything the agent program printed, and every keystroke
// sent back to it. The terminal itself is the agent's own and outlives this view
// (conversationScreens.ts): selecting the agent again shows it as it stands, at once. The view stays
// hidden until the terminal has a usable size and has parsed what it was given, so the user never
// sees a half-filled or one-row terminal.
import { useEffect, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure, listen } from '../../bridge/invoke';
import { entryOf } from '../../lib/copyOnWrite';
import { MIN_USABLE_ROWS, noteConversationSize } from '../../lib/conversationSize';
import { trackTypedInput } from '../../lib/typedInput';
import { useAgentStore } from '../../stores/agentStore';
import { TerminalView, type TerminalHandle } from '../../ui/TerminalView';
import type { TerminalModules } from '../../ui/terminalModules';
import { ContextMenu, modKeyLabel, useContextMenu, type MenuItem } from '../../ui/menus';
import { findImageItem, insertPaths, pasteFromClipboard, pasteImage, pathsOfDroppedFiles } from './clipboardInput';
import { registerTerminal } from '../../ui/terminalRegistry';
import { conversationTakesFocus } from './conversationFocus';
import {
  borrowScreen,
  completeScrollback,
  isScreenShownAtOnce,
  isScreenParsed,
  lastScreenOutput,
  returnScreen,
} from '../../ui/conversationScreens';

export { ATTRIBUTE_RESET } from '../../ui/conversationScreens';
/**
 * Narrowing waits for the program's redraw: output that came after the resize and then stopped
 * for this long, or this long at most without it.
 */
export const REDRAW_QUIET_MS = 40;
export const REDRAW_WAIT_MS = 300;
/** The desktop layer's event for files dropped on the window (see docs/bridge.md). */
export const FILE_DROP_EVENT = 'file-drop';

interface FileDropPayload {
  paths: string[];
  x: number;
  y: number;
}

function isFileDrop(value: unknown): value is FileDropPayload {
  if (typeof value !== 'object' || value === null) return false;
  const { paths, x, y } = value as Record<string, unknown>;
  return (
    Array.isArray(paths) &&
    paths.every((path) => typeof path === 'string') &&
    typeof x === 'number' &&
    typeof y === 'number'
  );
}

// Per shown terminal; kept in a ref because none of it is drawn.
interface Session {
  terminal: TerminalHandle | null;
  revealPending: boolean;
  notRespondingShown: boolean;
  /** Set from mounting until the terminal had its first focus while visible. */
  focusPending: boolean;
}

/**
 * `notesSize`: its fitted size is the size new agents start at (not while a closing bar takes a
 * row of the panel).
 */
export function AgentConversation({ agentId, notesSize = true }: { agentId: string; notesSize?: boolean }) {
  const panelRef = useRef<HTMLDivElement>(null);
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
    focusPending: true,
  });
  const [revealed, setRevealed] = useState(liveAlready);
  const [dragOver, setDragOver] = useState(false);
  const menu = useContextMenu<{ hadSelection: boolean }>();

  const reveal = () => {
    const current = session.current;
    if (!current.revealPending) return;
    current.revealPending = false;
    setRevealed(true);
    // A hidden terminal cannot take the focus; the first attempt may have come too early.
    if (current.focusPending) {
      current.focusPending = false;
      requestAnimationFrame(() => current.terminal?.focus());
    }
  };
  // Shown once it is laid out and has parsed everything it was given so far.
  const revealWhenReady = (terminal: TerminalHandle) => {
    if (!session.current.revealPending || terminal.rows <= MIN_USABLE_ROWS) return;
    if (isScreenParsed(agentId)) reveal();
    else terminal.write('', () => requestAnimationFrame(reveal));
  };

  const borrow = (modules: TerminalModules) => borrowScreen(agentId, modules);

  const onReady = (terminal: TerminalHandle) => {
    const current = session.current;
    current.terminal = terminal;
    // Shown again narrower, the program has been told the new size already and the terminal
    // narrows after its redraw (holdNarrowing): its old size would undo that.
    if (narrowing.current === null) {
      noteSize(terminal);
      ignoreFailure(backendApi.resizePty(agentId, terminal.cols, terminal.rows));
    }
    // Decided once, now: while the user walks the sidebar with the arrow keys the focus stays there.
    current.focusPending = conversationTakesFocus(agentId);
    const focusTimer = current.focusPending ? setTimeout(() => terminal.focus(), 0) : undefined;
    // A screen built again from its screen alone is saved with all of its text.
    const unregister = registerTerminal(agentId, terminal, {
      serialize: (scrollback) => {
        completeScrollback(agentId);
        return terminal.serialize(scrollback);
      },
    });
    revealWhenReady(terminal);
    return () => {
      clearTimeout(focusTimer);
      current.focusPending = false;
      current.terminal = null;
      unregister();
      // The session's save takes the screen as it was left when it needs it (savedScreen), so a
      // switch never waits for it.
      returnScreen(agentId);
    };
  };

  const onResize = (terminal: TerminalHandle) => {
    noteSize(terminal);
    ignoreFailure(backendApi.resizePty(agentId, terminal.cols, terminal.rows));
    revealWhenReady(terminal);
  };

  // A program that draws below its prompt (an Ink program) erases its last frame by the count of
  // rows it drew, then draws the new one. Were the terminal narrowed first, its reflow would have
  // broken the long rows of that frame in two, and the erase would leave their first halves
  // behind. So such a program is told the new size at once, its redraw is written at the old
  // width, and only then is the terminal narrowed (its reflow then finds no row too long but
  // history). Programs that rely on the terminal's wrapping are told after the terminal narrowed
  // (terminalNarrowing.ts decides which).
  const narrowing = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(narrowing.current ?? undefined), []);
  const holdNarrowing = (size: { cols: number; rows: number }, apply: () => void) => {
    // The wait for the redraw counts from when the program was told (a busy machine delays that).
    let told: number | null = null;
    const tell = () => {
      told = Date.now();
    };
    backendApi.resizePty(agentId, size.cols, size.rows).then(tell, tell);
    clearTimeout(narrowing.current ?? undefined);
    const before = lastScreenOutput(agentId);
    const look = () => {
      const now = Date.now();
      const last = lastScreenOutput(agentId);
      if ((last > before && now - last >= REDRAW_QUIET_MS) || (told !== null && now - told >= REDRAW_WAIT_MS)) {
        narrowing.current = null;
        // Once the terminal has parsed the redraw.
        const terminal = session.current.terminal;
        if (terminal) terminal.write('', apply);
        return;
      }
      narrowing.current = setTimeout(look, REDRAW_QUIET_MS / 2);
    };
    narrowing.current = setTimeout(look, REDRAW_QUIET_MS / 2);
  };

  const onData = (data: string) => {
    backendApi.writePty(agentId, data).catch(() => {
      if (session.current.notRespondingShown) return;
      session.current.notRespondingShown = true;
      useAgentStore.getState().setStatusMessage('Agent is not responding — it may have exited');
    });
    const line = trackTypedInput(agentId, data);
    if (line === null) return;
    const store = useAgentStore.getState();
    store.setAgentTask(agentId, line);
    // The first submitted task names the agent; later ones retry until a title exists.
    if (line !== '' && entryOf(useAgentStore.getState().agentTitles, agentId) === undefined) {
      ignoreFailure(backendApi.inferTitle(agentId, line));
    }
  };

  const interceptKey = (event: KeyboardEvent): boolean => {
    if (event.key === 'Enter' && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
      // A line feed lets the agent take a multi-line message; Enter alone submits.
      if (event.type === 'keydown') ignoreFailure(backendApi.writePty(agentId, '\n'));
      return true;
    }
    // Ctrl+V is left to the browser, whose paste event brings images as well as text.
    const isPaste = (event.key === 'v' || event.key === 'V') && event.ctrlKey;
    return isPaste && !event.shiftKey && !event.altKey && !event.metaKey;
  };

  // Images pasted anywhere in the panel; text pastes pass on to the terminal.
  useEffect(() => {
    const panel = panelRef.current;
    if (!panel) return undefined;
    const onPaste = (event: ClipboardEvent) => {
      const item = findImageItem(event.clipboardData?.items);
      if (!item) return;
      event.preventDefault();
      event.stopPropagation();
      const selected = useAgentStore.getState().selectedAgentId;
      if (selected === null) return;
      const file = item.getAsFile();
      if (!file) {
        useAgentStore.getState().setStatusMessage('Failed to read clipboard image');
        return;
      }
      void pasteImage(selected, file);
    };
    panel.addEventListener('paste', onPaste, true);
    return () => panel.removeEventListener('paste', onPaste, true);
  }, []);

  // The web view's File objects carry no path; the desktop layer reports dropped paths itself.
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let stopped = false;
    ignoreFailure(
      listen<unknown>(FILE_DROP_EVENT, (payload) => {
        const panel = panelRef.current;
        if (!isFileDrop(payload) || !panel) return;
        setDragOver(false);
        const box = panel.getBoundingClientRect();
        if (payload.x < box.left || payload.x > box.right || payload.y < box.top || payload.y > box.bottom) return;
        const selected = useAgentStore.getState().selectedAgentId;
        if (selected !== null) void insertPaths(selected, payload.paths);
      }).then((remove) => {
        if (stopped) remove();
        else unlisten = remove;
      }),
    );
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, []);

  // The user may reach for the scrollback: a screen built again from its screen alone gets it now.
  const reachForScrollback = () => completeScrollback(agentId);

  const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  const onDrop = (event: DragEvent) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    setDragOver(false);
    const selected = useAgentStore.getState().selectedAgentId;
    if (selected === null) return;
    void insertPaths(selected, pathsOfDroppedFiles(event.dataTransfer.files));
  };

  const openMenu = (event: MouseEvent) =>
    menu.open(event, { hadSelection: session.current.terminal?.hasSelection() ?? false });
  const closeMenu = () => {
    menu.close();
    session.current.terminal?.focus();
  };
  const menuItems = (hadSelection: boolean): MenuItem[] => [
    {
      id: 'copy',
      label: 'Copy',
      type: 'item',
      shortcut: `${modKeyLabel}+C`,
      enabled: () => hadSelection,
      action: () => {
        const text = session.current.terminal?.getSelection() ?? '';
        Promise.resolve()
          .then(() => navigator.clipboard.writeText(text))
          .catch(() => useAgentStore.getState().setStatusMessage('Copy failed'));
      },
    },
    {
      id: 'paste',
      label: 'Paste',
      type: 'item',
      shortcut: `${modKeyLabel}+V`,
      action: () => void pasteFromClipboard(agentId, (text) => session.current.terminal?.paste(text)),
    },
    { id: 'sep', label: '', type: 'separator' },
    {
      id: 'select-all',
      label: 'Select All',
      type: 'item',
      shortcut: `${modKeyLabel}+A`,
      action: () => session.current.terminal?.selectAll(),
    },
  ];

  return (
    <div
      ref={panelRef}
      className="relative min-h-0 flex-1"
      onContextMenu={openMenu}
      onWheelCapture={reachForScrollback}
      onKeyDownCapture={reachForScrollback}
      onPointerDownCapture={reachForScrollback}
      onDragOver={(event) => {
        if (!hasFiles(event)) return;
        event.preventDefault();
        setDragOver(true);
      }}
      onDragLeave={(event) => {
        if (!panelRef.current?.contains(event.relatedTarget as Node | null)) setDragOver(false);
      }}
      onDrop={onDrop}
    >
      <TerminalView
        className="absolute inset-0 px-2 pt-2"
        style={{ visibility: revealed ? 'visible' : 'hidden' }}
        borrow={borrow}
        onReady={onReady}
        onResize={onResize}
        holdNarrowing={holdNarrowing}
        onData={onData}
        interceptKey={interceptKey}
      />
      {dragOver && (
        <div className="pointer-events-none absolute inset-2 flex items-center justify-center rounded-lg border-2 border-dashed border-accent bg-bg-0/70 text-[13px] text-text-0">
          Drop file to insert path
        </div>
      )}
      {menu.position && menu.data && (
        <ContextMenu items={menuItems(menu.data.hadSelection)} position={menu.position} onClose={closeMenu} />
      )}
    </div>
  );
}
