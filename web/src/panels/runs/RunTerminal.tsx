// One run's output terminal. It is filled from the run's output buffer in the store and follows
// it from there, so output that arrived before the terminal existed is not lost. Runs take no
// keyboard input, and a run terminal keeps the colours it was created with.
import { useEffect, useRef } from 'react';
import { backendApi } from '../../bridge/backendApi';
import { ignoreFailure } from '../../lib/failures';
import { showOutputIn } from '../../bridge/outputFlow';
import { followRunOutput } from '../../stores/followOutput';
import type { NewChunks } from '../../stores/outputBuffer';
import { TerminalView, type TerminalHandle } from '../../ui/TerminalView';

function writeChunks(terminal: TerminalHandle, update: NewChunks): void {
  if (update.restarted) terminal.reset();
  if (update.chunks.length > 0) terminal.write(update.chunks.join(''));
}

export function RunTerminal({ runId, visible }: { runId: string; visible: boolean }) {
  const terminalRef = useRef<TerminalHandle | null>(null);
  // The run's terminal takes the size it is shown at, so what a server lays out for its width
  // (banners, boxes, progress lines) is not broken up by the view's own wrapping.
  const resize = (terminal: TerminalHandle) =>
    ignoreFailure(backendApi.resizeTerminal(runId, terminal.cols, terminal.rows));

  useEffect(() => {
    const terminal = terminalRef.current;
    if (!visible || !terminal) return;
    terminal.fit();
    resize(terminal);
    // `resize` only names this run.
  }, [visible]);

  return (
    <TerminalView
      className="absolute inset-0"
      style={{ display: visible ? 'block' : 'none' }}
      followTheme={false}
      onResize={resize}
      onReady={(terminal) => {
        terminalRef.current = terminal;
        resize(terminal);
        const stop = followRunOutput(runId, (update) => writeChunks(terminal, update));
        // The run's output is acknowledged to the core once this terminal has parsed it.
        const stopShowing = showOutputIn(runId, terminal);
        return () => {
          stop();
          stopShowing();
          terminalRef.current = null;
        };
      }}
    />
  );
}
