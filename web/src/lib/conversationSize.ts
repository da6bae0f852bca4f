// The size of the conversation terminal, as last fitted to its panel. A new agent's program is
// started at this size, so that its first screen is drawn at the width it will be shown at (an
// Ink program's first frame, drawn at 80 columns and then resized, would leave lines behind).
export interface TerminalSize {
  cols: number;
  rows: number;
}

/** A terminal of this many rows or fewer is not laid out yet: its size says nothing. */
export const MIN_USABLE_ROWS = 2;

let known: TerminalSize | null = null;

/** Notes the conversation terminal's size after a fit; a size that is not laid out is ignored. */
export function noteConversationSize(cols: number, rows: number): void {
  if (rows <= MIN_USABLE_ROWS || cols <= 0) return;
  known = { cols, rows };
}

/** The conversation terminal's size, or null before any was laid out. */
export function conversationSize(): TerminalSize | null {
  return known;
}

/** Forgets the size (tests). */
export function forgetConversationSize(): void {
  known = null;
}
