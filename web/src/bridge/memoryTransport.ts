// An in-memory stand-in for the desktop layer, used when the page runs without it (Vitest, a
// plain browser). Tests drive it: they register answers for commands, emit events and look at the
// calls the page made. It behaves like the desktop layer where the page can tell: answers arrive
// asynchronously, rejections are plain texts, and an unknown command is rejected with the
// framework's "Command {} not found".

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

/** Computes a command's answer from its arguments; a throw or a rejection rejects the call. */
export type CommandAnswer = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

interface Subscription {
  event: string;
  handler: EventHandler;
}

export class MemoryTransport {
  /** Every invoke the page made, in order. */
  readonly calls: RecordedCall[] = [];
  private readonly m_answers = new Map<string, CommandAnswer>();
  private readonly m_subscriptions: Subscription[] = [];
  private readonly m_listenFailures = new Map<string, string>();
  private m_heldConfirmations: Array<() => void> | null = null;

  /** Answers every later call of `command` with the function's result. */
  answer(command: string, answer: CommandAnswer): void {
    this.m_answers.set(command, answer);
  }

  /** Makes every later subscription to `event` fail with the reason text. */
  failListen(event: string, reason: string): void {
    this.m_listenFailures.set(event, reason);
  }

  /**
   * Holds back the confirmation of subscriptions requested from now on until the returned
   * function is called, to reproduce a page that goes away while it is still subscribing.
   */
  holdSubscriptions(): () => void {
    const held: Array<() => void> = [];
    this.m_heldConfirmations = held;
    return () => {
      if (this.m_heldConfirmations === held) this.m_heldConfirmations = null;
      for (const confirm of held.splice(0)) confirm();
    };
  }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const answer = this.m_answers.get(command);
    if (!answer) return Promise.reject(`Command ${command} not found`);
    return Promise.resolve().then(() => answer(args));
  }

  listen(event: string, handler: EventHandler): Promise<Unlisten> {
    const failure = this.m_listenFailures.get(event);
    if (failure !== undefined) return Promise.reject(failure);
    return new Promise<Unlisten>((resolve) => {
      const confirm = () => {
        const subscription: Subscription = { event, handler };
        this.m_subscriptions.push(subscription);
        resolve(() => {
          const index = this.m_subscriptions.indexOf(subscription);
          if (index >= 0) this.m_subscriptions.splice(index, 1);
        });
      };
      if (this.m_heldConfirmations) this.m_heldConfirmations.push(confirm);
      else confirm();
    });
  }

  /** Delivers an event to every confirmed subscriber, synchronously and in subscription order. */
  emit(event: string, payload: unknown = null): void {
    for (const subscription of [...this.m_subscriptions]) {
      if (subscription.event === event) subscription.handler(payload);
    }
  }

  listenerCount(event: string): number {
    return this.m_subscriptions.filter((subscription) => subscription.event === event).length;
  }

  /** The calls made to one command, in order. */
  callsOf(command: string): RecordedCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  /** Forgets calls, answers, failures and subscriptions. */
  reset(): void {
    this.calls.length = 0;
    this.m_answers.clear();
    this.m_subscriptions.length = 0;
    this.m_listenFailures.clear();
    this.m_heldConfirmations = null;
  }
}
