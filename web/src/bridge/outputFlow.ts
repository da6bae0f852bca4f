// Terminal output from the core to the page, with flow control. The core sends a session's next
// output event only once the page has acknowledged the last one (joining what the session prints
// meanwhile into it), so the page acknowledges every output event once it has taken it: for a terminal on screen when xterm has parsed it (its
// write callback), otherwise when the store holds it. Output of agents and runs reaches the store
// once per frame, each session's text of that frame as one chunk (sooner during a flood, so the
// core never waits for a frame); shell output is written by the shell panel as it arrives and
// only acknowledged here.
//
// Characters are counted as JavaScript counts them (UTF-16 code units), as the core does.
import { backendApi } from './backendApi';
import { ignoreFailure } from '../lib/failures';

/** A terminal that shows a session's output; writes are parsed in order, `done` after each. */
export interface OutputSink {
  write(data: string, done?: () => void): void;
}

interface Shown {
  sink: OutputSink;
  /** Characters handed to this terminal whose parse has not been confirmed yet. */
  outstanding: number;
  released: boolean;
}

// The terminal on screen for each session id.
const shown = new Map<string, Shown>();
// Acknowledgements not yet sent, by session id; sent together at the end of the current task.
let unsent = new Map<string, number>();
let sendScheduled = false;

function sendAcknowledgements(): void {
  sendScheduled = false;
  if (unsent.size === 0) return;
  const characters = Object.fromEntries(unsent);
  unsent = new Map();
  ignoreFailure(backendApi.acknowledgeOutput(characters));
}

/** Tells the core that the page has taken this many characters of the session's output. */
export function acknowledgeOutput(id: string, characters: number): void {
  if (characters <= 0) return;
  unsent.set(id, (unsent.get(id) ?? 0) + characters);
  if (sendScheduled) return;
  sendScheduled = true;
  queueMicrotask(sendAcknowledgements);
}

/**
 * Declares the terminal that shows a session's output: its output is acknowledged once that
 * terminal has parsed it. The returned function ends this (acknowledging at once what the terminal
 * had not confirmed, since a disposed terminal never will).
 */
export function showOutputIn(id: string, sink: OutputSink): () => void {
  const entry: Shown = { sink, outstanding: 0, released: false };
  const replaced = shown.get(id);
  shown.set(id, entry);
  if (replaced) release(id, replaced);
  return () => release(id, entry);
}

function release(id: string, entry: Shown): void {
  if (entry.released) return;
  entry.released = true;
  if (shown.get(id) === entry) shown.delete(id);
  acknowledgeOutput(id, entry.outstanding);
  entry.outstanding = 0;
}

/**
 * The session's output of this many characters has been handed on (stored, or written into its
 * terminal): acknowledged now, or once the terminal that shows it has parsed everything so far.
 */
export function outputTaken(id: string, characters: number): void {
  const entry = shown.get(id);
  if (!entry) {
    acknowledgeOutput(id, characters);
    return;
  }
  entry.outstanding += characters;
  entry.sink.write('', () => {
    if (entry.released) return;
    entry.outstanding -= characters;
    acknowledgeOutput(id, characters);
    // At once: xterm goes on parsing what came next in the same task, and the core's next piece
    // should travel meanwhile.
    sendAcknowledgements();
  });
}

/** The store's side of one frame of output. */
export type OutputTaker = (agents: ReadonlyMap<string, string>, runs: ReadonlyMap<string, string>) => void;

// A frame that the page may not draw (a hidden window draws none) still comes, a little later.
const FRAME_FALLBACK_MS = 100;

/**
 * Collected output of this many characters is handed on at once (at the end of the current
 * delivery) instead of at the next frame. The core sends a session's next output only once the
 * last is acknowledged; waiting for a frame to acknowledge a large one would leave the core idle
 * whenever frames come late (a busy page, a hidden window), so a flood would run at the frame
 * rate instead of the page's pace.
 */
export const EARLY_HANDOVER_CHARACTERS = 256 * 1024;

function nextFrame(run: () => void): void {
  let done = false;
  let frame = 0;
  const once = () => {
    if (done) return;
    done = true;
    if (frame) cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const timer = setTimeout(once, FRAME_FALLBACK_MS);
  if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(once);
}

// Every running collector, so tests can flush them at once.
const collectors = new Set<OutputCollector>();

/**
 * Collects output events between frames and hands them to the store once per frame (or as soon as
 * `EARLY_HANDOVER_CHARACTERS` have come), then acknowledges them.
 */
export class OutputCollector {
  private m_agents = new Map<string, string[]>();
  private m_runs = new Map<string, string[]>();
  private m_shells = new Map<string, number>();
  private m_scheduled = false;
  private m_stopped = false;
  /** Characters collected since the last hand-over, all sessions together. */
  private m_characters = 0;
  private m_earlyScheduled = false;

  constructor(private readonly m_take: OutputTaker) {
    collectors.add(this);
  }

  agentOutput(id: string, data: string): void {
    this.collect(this.m_agents, id, data);
  }

  runOutput(id: string, data: string): void {
    this.collect(this.m_runs, id, data);
  }

  /** Shell output is written by the shell panel as it arrives; here it is only counted. */
  shellOutput(id: string, data: string): void {
    if (this.m_stopped) return;
    this.m_shells.set(id, (this.m_shells.get(id) ?? 0) + data.length);
    this.schedule(data.length);
  }

  /** Hands everything collected to the store now. */
  flush(): void {
    this.m_scheduled = false;
    this.m_characters = 0;
    const agents = joined(this.m_agents);
    const runs = joined(this.m_runs);
    const shells = this.m_shells;
    this.m_agents = new Map();
    this.m_runs = new Map();
    this.m_shells = new Map();
    if (!this.m_stopped) this.m_take(agents, runs);
    // Output that nobody takes any more is acknowledged all the same: the core must not wait.
    for (const [id, text] of agents) outputTaken(id, text.length);
    for (const [id, text] of runs) outputTaken(id, text.length);
    for (const [id, characters] of shells) outputTaken(id, characters);
    // At once: what the store's change set off (the page's renders, queued as microtasks) must
    // not hold up the core's next output.
    sendAcknowledgements();
  }

  stop(): void {
    if (this.m_stopped) return;
    this.m_stopped = true;
    this.flush();
    collectors.delete(this);
  }

  private collect(target: Map<string, string[]>, id: string, data: string): void {
    if (this.m_stopped) return;
    const chunks = target.get(id);
    if (chunks) chunks.push(data);
    else target.set(id, [data]);
    this.schedule(data.length);
  }

  private schedule(characters: number): void {
    this.m_characters += characters;
    if (this.m_characters >= EARLY_HANDOVER_CHARACTERS && !this.m_earlyScheduled) {
      // After the rest of the batch being delivered, so that its events go together.
      this.m_earlyScheduled = true;
      queueMicrotask(() => {
        this.m_earlyScheduled = false;
        if (this.m_characters >= EARLY_HANDOVER_CHARACTERS) this.flush();
      });
    }
    if (this.m_scheduled) return;
    this.m_scheduled = true;
    nextFrame(() => {
      if (this.m_scheduled) this.flush();
    });
  }
}

function joined(chunks: ReadonlyMap<string, string[]>): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [id, list] of chunks) texts.set(id, list.length === 1 ? list[0] : list.join(''));
  return texts;
}

/** Hands every collector's output to the store at once (tests; the page waits for the frame). */
export function flushTerminalOutput(): void {
  for (const collector of collectors) collector.flush();
}
