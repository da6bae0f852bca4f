// The shell terminal panel (dock component "terminal"): a plain shell per agent, opened in the
// agent's worktree the first time the panel is shown while that agent is selected. Switching
// agents hides one shell and shows the other, so a shell keeps running and keeps its screen while
// another agent is selected. The shells live as long as the panel: closing it kills them all.
// A shell's terminal opens first and the shell starts at that terminal's size, so the shell never
// gets a resize right after its first prompt (which many shells answer by drawing it again).
import { useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { listenTo, SHELL_EXITED, SHELL_OUTPUT } from '../../bridge/events';
import { showOutputIn } from '../../bridge/outputFlow';
import { useAgentStore } from '../../stores/agentStore';
import { TerminalView, type TerminalHandle } from '../../ui/TerminalView';
import { ShellOutputRouter } from './shellOutputRouter';

const encoder = new TextEncoder();

interface Shell {
  shellId: string;
  agentId: string;
}

function shellIdOfExit(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { agent_id: agentId, id } = payload as Record<string, unknown>;
  if (typeof agentId === 'string') return agentId;
  return typeof id === 'string' ? id : null;
}

/**
 * `visible`: the panel is the shown tab of its group and its group is shown, whichever group has
 * the focus (selecting an agent in the sidebar makes the sidebar's group the active one).
 */
export function TerminalPanel({ visible }: { visible: boolean }) {
  const selectedAgentId = useAgentStore((state) => state.selectedAgentId);
  const agents = useAgentStore((state) => state.agents);
  // Agent id to the shell id of its live shell.
  const [shells, setShells] = useState<Readonly<Record<string, string>>>({});
  const shellsRef = useRef(shells);
  shellsRef.current = shells;
  const [exited, setExited] = useState<ReadonlySet<string>>(() => new Set());
  const [spawning, setSpawning] = useState(false);
  const spawningRef = useRef(false);
  const router = useRef(new ShellOutputRouter()).current;
  // Every shell this panel started and has not seen end; killed when the panel goes away.
  const liveShells = useRef(new Set<string>());
  // The inputs of the last failed start; a new start waits until one of them changes.
  const failedAttempt = useRef<unknown[] | null>(null);
  // Set when the panel goes away: a shell whose start answers after that is killed at once.
  const closed = useRef(false);
  // The terminal opened for a shell about to start, and the inputs of that attempt.
  const [pending, setPending] = useState<{ agentId: string; key: string } | null>(null);
  const pendingInputs = useRef<unknown[] | null>(null);
  const startedKey = useRef<string | null>(null);
  const nextKey = useRef(0);
  // A started shell keeps the key of the terminal it was started for, so that terminal stays.
  const [viewKeys, setViewKeys] = useState<Readonly<Record<string, string>>>({});

  // Output and ends of shells. Registered once; events after unmount are ignored.
  useEffect(() => {
    let stopped = false;
    const removers: Array<() => void> = [];
    const subscribe = (request: Promise<() => void>) =>
      request
        .then((remove) => (stopped ? remove() : removers.push(remove)))
        .catch((reason) => console.error('Terminal events unavailable:', reason));
    subscribe(
      listenTo(SHELL_OUTPUT, (payload) => {
        if (!stopped && payload && typeof payload.agent_id === 'string' && typeof payload.data === 'string') {
          router.deliver(payload.agent_id, payload.data);
        }
      }),
    );
    subscribe(
      listenTo(SHELL_EXITED, (payload) => {
        const shellId = shellIdOfExit(payload);
        if (stopped || shellId === null) return;
        liveShells.current.delete(shellId);
        router.forget(shellId);
        const current = shellsRef.current;
        const ended = Object.keys(current).filter((agentId) => current[agentId] === shellId);
        if (ended.length === 0) return;
        // While the agent stays selected no new shell starts for it.
        setExited((set) => new Set([...set, ...ended]));
        setShells((latest) => {
          const next = { ...latest };
          for (const agentId of ended) delete next[agentId];
          return next;
        });
      }),
    );
    const live = liveShells.current;
    closed.current = false;
    return () => {
      stopped = true;
      closed.current = true;
      for (const remove of removers) remove();
      for (const shellId of live) ignoreFailure(backendApi.killTerminal(shellId));
      live.clear();
    };
  }, [router]);

  // Selecting an agent again allows a fresh shell after its old one ended.
  useEffect(() => {
    if (selectedAgentId === null) return;
    setExited((set) => {
      if (!set.has(selectedAgentId)) return set;
      const next = new Set(set);
      next.delete(selectedAgentId);
      return next;
    });
  }, [selectedAgentId]);

  // A removed agent's shell has nobody left to show it.
  useEffect(() => {
    const present = new Set(agents.map((agent) => agent.id));
    const orphaned = Object.keys(shells).filter((agentId) => !present.has(agentId));
    if (orphaned.length === 0) return;
    for (const agentId of orphaned) {
      const shellId = shells[agentId];
      liveShells.current.delete(shellId);
      router.forget(shellId);
      ignoreFailure(backendApi.killTerminal(shellId));
    }
    setShells((current) => {
      const next = { ...current };
      for (const agentId of orphaned) delete next[agentId];
      return next;
    });
  }, [agents, shells, router]);

  // Opens a terminal for the selected agent's shell when the panel is shown and it has none; the
  // shell starts once that terminal knows its size (startShell).
  useEffect(() => {
    const inputs = [selectedAgentId, agents, shells, visible];
    if (failedAttempt.current && inputs.every((input, index) => input === failedAttempt.current![index])) return;
    failedAttempt.current = null;
    const agent = agents.find((candidate) => candidate.id === selectedAgentId);
    if (!agent || shells[agent.id] !== undefined || !visible || exited.has(agent.id) || spawningRef.current) return;
    spawningRef.current = true;
    pendingInputs.current = inputs;
    setSpawning(true);
    setPending({ agentId: agent.id, key: `shell-view-${++nextKey.current}` });
  }, [selectedAgentId, agents, shells, visible, exited, spawning]);

  const startShell = (key: string, agentId: string, cols: number, rows: number) => {
    // Once per terminal (React may open a component's terminal twice in development).
    if (startedKey.current === key) return;
    startedKey.current = key;
    const agent = useAgentStore.getState().agents.find((candidate) => candidate.id === agentId);
    backendApi
      .spawnTerminal(agent?.worktree_path ?? undefined, cols, rows)
      .then(({ shell_id: shellId }) => {
        if (closed.current) {
          // The panel closed while the shell was starting: nobody will ever show or end it.
          ignoreFailure(backendApi.killTerminal(shellId));
          return;
        }
        liveShells.current.add(shellId);
        setViewKeys((current) => ({ ...current, [shellId]: key }));
        setShells((current) => ({ ...current, [agentId]: shellId }));
      })
      .catch((reason) => {
        console.error('Failed to spawn terminal:', reason);
        useAgentStore.getState().setStatusMessage('Failed to spawn terminal');
        failedAttempt.current = pendingInputs.current;
      })
      .finally(() => {
        if (closed.current) return;
        setPending((current) => (current?.key === key ? null : current));
        spawningRef.current = false;
        setSpawning(false);
      });
  };

  if (selectedAgentId === null) return <ShellEmptyState />;
  const visibleShell = shells[selectedAgentId];
  const list: Shell[] = Object.entries(shells).map(([agentId, shellId]) => ({ agentId, shellId }));
  // One list, so the terminal opened for a starting shell is the same element once it runs.
  const views = list.map(({ shellId }) => (
    <ShellView
      key={viewKeys[shellId] ?? shellId}
      shellId={shellId}
      visible={shellId === visibleShell}
      router={router}
    />
  ));
  if (pending !== null && !list.some(({ shellId }) => viewKeys[shellId] === pending.key)) {
    views.push(
      <ShellView
        key={pending.key}
        shellId={null}
        visible={pending.agentId === selectedAgentId}
        router={router}
        onSize={(cols, rows) => startShell(pending.key, pending.agentId, cols, rows)}
      />,
    );
  }
  return (
    <div className="relative h-full bg-bg-0 p-2">
      <div className="relative h-full w-full">
        {views}
        {spawning && visibleShell === undefined && (
          <div className="absolute inset-0 flex animate-pulse items-center justify-center text-[13px] text-text-2">
            Starting terminal...
          </div>
        )}
      </div>
    </div>
  );
}

interface ShellViewProps {
  /** Null while the shell is being started for this terminal. */
  shellId: string | null;
  visible: boolean;
  router: ShellOutputRouter;
  /** The terminal's size once it is open, for the shell that is to start in it. */
  onSize?: (cols: number, rows: number) => void;
}

/** One shell's terminal; hidden (display none) while another agent's shell is shown. */
function ShellView({ shellId, visible, router, onSize }: ShellViewProps) {
  const [terminal, setTerminal] = useState<TerminalHandle | null>(null);
  const shellRef = useRef(shellId);
  shellRef.current = shellId;
  const visibleRef = useRef(visible);
  visibleRef.current = visible;
  const onSizeRef = useRef(onSize);
  onSizeRef.current = onSize;

  const resize = (shown: TerminalHandle) => {
    if (shellRef.current !== null) ignoreFailure(backendApi.resizeTerminal(shellRef.current, shown.cols, shown.rows));
  };

  // The shell's output goes to this terminal once both are there.
  useEffect(() => {
    if (!terminal || shellId === null) return undefined;
    resize(terminal);
    if (visibleRef.current) terminal.focus();
    const detach = router.attach(shellId, terminal);
    // The shell's output is acknowledged once this terminal has parsed it.
    const stopShowing = showOutputIn(shellId, terminal);
    return () => {
      detach();
      stopShowing();
    };
    // `resize` reads the shell through a ref.
  }, [terminal, shellId, router]);

  useEffect(() => {
    if (!visible || !terminal) return;
    terminal.fit();
    terminal.focus();
    resize(terminal);
    // Runs when the shell is shown; `resize` only names this shell.
  }, [visible, terminal]);

  return (
    <TerminalView
      className="absolute inset-0"
      style={{ display: visible ? 'block' : 'none' }}
      followTheme={false}
      onReady={(opened) => {
        setTerminal(opened);
        if (shellRef.current === null) onSizeRef.current?.(opened.cols, opened.rows);
        return () => setTerminal((current) => (current === opened ? null : current));
      }}
      onData={(data) => {
        if (shellRef.current !== null) {
          ignoreFailure(backendApi.writeTerminal(shellRef.current, Array.from(encoder.encode(data))));
        }
      }}
      onResize={(opened) => {
        if (visibleRef.current) resize(opened);
      }}
    />
  );
}

function ShellEmptyState() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 bg-bg-0 p-6 text-center">
      <svg
        width="40"
        height="40"
        viewBox="0 0 40 40"
        fill="none"
        stroke="currentColor"
        className="text-text-3"
        aria-hidden="true"
      >
        <rect x="4" y="7" width="32" height="26" rx="4" strokeWidth="1.5" />
        <path d="M11 16l5 4-5 4M19 25h8" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
      <p className="text-[13px] text-text-1">Select an agent to open a terminal</p>
      <p className="text-[12px] text-text-3">Select an agent from the sidebar</p>
    </div>
  );
}
