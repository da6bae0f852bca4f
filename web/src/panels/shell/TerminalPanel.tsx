// The shell terminal panel (dock component "terminal"): a plain shell per agent, opened in the
// agent's worktree the first time the panel is shown while that agent is selected. Switching
// agents hides one shell and shows the other, so a shell keeps running and keeps its screen while
// another agent is selected. The shells live as long as the panel: closing it kills them all.
// A shell's terminal opens first and the shell starts at that terminal's size, so the shell never
// gets a resize right after its first prompt (which many shells answer by drawing it again).
import { useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { useAgentStore } from '../../stores/agentStore';
import { ShellEmptyState } from './ShellEmptyState';
import { ShellOutputRouter } from './shellOutputRouter';
import { ShellView } from './ShellView';
import { useShellEvents } from './useShellEvents';

interface Shell {
  shellId: string;
  agentId: string;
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

  // A shell that ended leaves its agent without one; while the agent stays selected no new shell
  // starts for it.
  useShellEvents(router, liveShells, closed, (shellId) => {
    const current = shellsRef.current;
    const ended = Object.keys(current).filter((agentId) => current[agentId] === shellId);
    if (ended.length === 0) return;
    setExited((set) => new Set([...set, ...ended]));
    setShells((latest) => {
      const next = { ...latest };
      for (const agentId of ended) delete next[agentId];
      return next;
    });
  });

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
