// Routes "shell-output" events to the terminal of their shell. A shell prints its prompt at once,
// often before the page has its id back from spawn_shell and its terminal is open, so output for
// a shell without a terminal is held (within a bound) and written when the terminal attaches.

/** Chunks held per shell that has no terminal yet. */
const MAX_HELD_CHUNKS = 512;
/** Shells whose early output is held at once; the oldest is dropped beyond this. */
const MAX_HELD_SHELLS = 16;

interface Writable {
  write(data: string): void;
}

export class ShellOutputRouter {
  private readonly m_terminals = new Map<string, Writable>();
  private readonly m_held = new Map<string, string[]>();
  private readonly m_attachedOnce = new Set<string>();

  deliver(shellId: string, data: string): void {
    const terminal = this.m_terminals.get(shellId);
    if (terminal) {
      terminal.write(data);
      return;
    }
    // Output while no terminal is attached, before the first one: held for it.
    if (this.m_attachedOnce.has(shellId)) return;
    let held = this.m_held.get(shellId);
    if (!held) {
      if (this.m_held.size >= MAX_HELD_SHELLS) this.m_held.delete(this.m_held.keys().next().value as string);
      held = [];
      this.m_held.set(shellId, held);
    }
    if (held.length < MAX_HELD_CHUNKS) held.push(data);
  }

  /**
   * Connects a shell's terminal, writes what arrived before the first terminal, and answers the
   * detach. The early output stays held for a terminal that replaces this one (React builds a
   * component's terminal twice in development), which starts empty as well.
   */
  attach(shellId: string, terminal: Writable): () => void {
    const held = this.m_held.get(shellId);
    if (held && held.length > 0) terminal.write(held.join(''));
    this.m_terminals.set(shellId, terminal);
    this.m_attachedOnce.add(shellId);
    return () => {
      if (this.m_terminals.get(shellId) === terminal) this.m_terminals.delete(shellId);
    };
  }

  /** The shell ended: nothing more will arrive for it. */
  forget(shellId: string): void {
    this.m_terminals.delete(shellId);
    this.m_held.delete(shellId);
    this.m_attachedOnce.delete(shellId);
  }
}
