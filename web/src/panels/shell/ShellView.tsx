import { useEffect, useRef, useState } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { showOutputIn } from '../../bridge/outputFlow';
import { ignoreFailure } from '../../lib/failures';
import { TerminalView, type TerminalHandle } from '../../ui/TerminalView';
import type { ShellOutputRouter } from './shellOutputRouter';

const encoder = new TextEncoder();

interface ShellViewProps {
  /** Null while the shell is being started for this terminal. */
  shellId: string | null;
  visible: boolean;
  router: ShellOutputRouter;
  /** The terminal's size once it is open, for the shell that is to start in it. */
  onSize?: (cols: number, rows: number) => void;
}

/** One shell's terminal; hidden (display none) while another agent's shell is shown. */
export function ShellView({ shellId, visible, router, onSize }: ShellViewProps) {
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
