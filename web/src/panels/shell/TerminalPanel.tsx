// The shell terminal panel (dock component "terminal"): a plain shell per agent, opened in the
// agent's worktree the first time the panel is shown while that agent is selected. Switching
// agents hides one shell and shows the other, so a shell keeps running and keeps its screen while
// another agent is selected. The shells live as long as the panel: closing it kills them all.
import { useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../bridge/invoke';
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

  // Starts the selected agent's shell when the panel is shown and it has none.
  useEffect(() => {
    const inputs = [selectedAgentId, agents, shells, visible];
    if (failedAttempt.current && inputs.every((input, index) => input === failedAttempt.current![index])) return;
    failedAttempt.current = null;
    const agent = agents.find((candidate) => candidate.id === selectedAgentId);
    if (!agent || shells[agent.id] !== undefined || !visible || exited.has(agent.id) || spawningRef.current) return;
    spawningRef.current = true;
    setSpawning(true);
    backendApi
      .spawnTerminal(agent.worktree_path ?? undefined)
      .then(({ shell_id: shellId }) => {
        if (closed.current) {
          // The panel closed while the shell was starting: nobody will ever show or end it.
          ignoreFailure(backendApi.killTerminal(shellId));
          return;
        }
        liveShells.current.add(shellId);
        setShells((current) => ({ ...current, [agent.id]: shellId }));
      })
      .catch((reason) => {
        console.error('Failed to spawn terminal:', reason);
        useAgentStore.getState().setStatusMessage('Failed to spawn terminal');
        failedAttempt.current = inputs;
      })
      .finally(() => {
        spawningRef.current = false;
        setSpawning(false);
      });
  }, [selectedAgentId, agents, shells, visible, exited, spawning]);

  if (selectedAgentId === null) return <ShellEmptyState />;
  const visibleShell = shells[selectedAgentId];
  const list: Shell[] = Object.entries(shells).map(([agentId, shellId]) => ({ agentId, shellId }));
  return (
    <div className="relative h-full bg-bg-0 p-2">
      <div className="relative h-full w-full">
        {list.map(({ shellId }) => (
          <ShellView key={shellId} shellId={shellId} visible={shellId === visibleShell} router={router} />
        ))}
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
  shellId: string;
  visible: boolean;
  router: ShellOutputRouter;
}

/** One shell's terminal; hidden (display none) while another agent's shell is shown. */
function ShellView({ shellId, visible, router }: ShellViewProps) {
  const terminalRef = useRef<TerminalHandle | null>(null);
  const visibleRef = useRef(visible);
  visibleRef.current = visible;

  const resize = (terminal: TerminalHandle) =>
    ignoreFailure(backendApi.resizeTerminal(shellId, terminal.cols, terminal.rows));

  useEffect(() => {
    const terminal = terminalRef.current;
    if (!visible || !terminal) return;
    terminal.fit();
    terminal.focus();
    resize(terminal);
    // Runs when the shell is shown; `resize` only names this shell.
  }, [visible]);

  return (
    <TerminalView
      className="absolute inset-0"
      style={{ display: visible ? 'block' : 'none' }}
      followTheme={false}
      onReady={(terminal) => {
        terminalRef.current = terminal;
        resize(terminal);
        if (visibleRef.current) terminal.focus();
        const detach = router.attach(shellId, terminal);
        // The shell's output is acknowledged once this terminal has parsed it.
        const stopShowing = showOutputIn(shellId, terminal);
        return () => {
          detach();
          stopShowing();
          terminalRef.current = null;
        };
      }}
      onData={(data) =>
        ignoreFailure(backendApi.writeTerminal(shellId, Array.from(encoder.encode(data))))
      }
      onResize={(terminal) => {
        if (visibleRef.current) resize(terminal);
      }}
    />
  );
}

function ShellEmptyState() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 bg-bg-0 p-6 text-center">
      <svg width="40" height="40" viewBox="0 0 40 40" fill="none" stroke="currentColor" className="text-text-3" aria-hidden="true">
        <rect x="4" y="7" width="32" height="26" rx="4" strokeWidth="1.5" />
        <path d="M11 16l5 4-5 4M19 25h8" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
      <p className="text-[13px] text-text-1">Select an agent to open a terminal</p>
      <p className="text-[12px] text-text-3">Select an agent from the sidebar</p>
    </div>
  );
}
