// Reconstructs the line a user types into an agent's terminal from the chunks of keyboard input
// the terminal produces, so the page knows the task the agent was given. It sees only what the
// terminal sends: cursor movement inside the line is not followed.
import { TYPED_INPUT_LIMIT } from './agentUtils';

const DELETE = '\x7f';
const BACKSPACE = '\b';
// A terminal wraps pasted text in these when its program asked for bracketed pastes (agents do),
// so that the line breaks of the paste do not submit anything.
const PASTE_START = '\x1b[200~';
const PASTE_END = '\x1b[201~';

// Page memory only: an entry exists while a line is being typed.
const buffers = new Map<string, string>();

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

// The text without its last character as a reader sees it: an emoji, a flag or a letter with its
// accents goes whole, never half a surrogate pair.
function withoutLastCharacter(text: string): string {
  let last = 0;
  for (const { index } of graphemes.segment(text)) last = index;
  return text.slice(0, last);
}

// At most limit UTF-16 units of text, cut before a character that would not fit whole.
function cutToLimit(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let end = 0;
  for (const { index, segment } of graphemes.segment(text)) {
    if (index + segment.length > limit) break;
    end = index + segment.length;
  }
  return text.slice(0, end);
}

/**
 * Takes one chunk of keyboard input for an agent. Returns the submitted line (possibly the empty
 * text, for Enter on an empty line) or null when nothing was submitted.
 */
export function trackTypedInput(agentId: string, chunk: string): string | null {
  if (chunk.startsWith(PASTE_START)) {
    // A bracketed paste is typed text, line breaks included; the next Enter submits it.
    const end = chunk.indexOf(PASTE_END, PASTE_START.length);
    const text = chunk.slice(PASTE_START.length, end < 0 ? undefined : end).replace(/\r\n?/g, '\n');
    if (text.length > 0) append(agentId, text);
    return null;
  }
  if (chunk.length > 1 && chunk.includes('\r')) {
    // A paste or a typed-ahead burst: what was typed before it is not part of the line.
    buffers.delete(agentId);
    const pieces = chunk
      .split('\r')
      .map((piece) => piece.trim())
      .filter((piece) => piece.length > 0);
    return pieces.length > 0 ? pieces[pieces.length - 1] : null;
  }
  if (chunk === '\r' || chunk === '\n') {
    const line = (buffers.get(agentId) ?? '').trim();
    buffers.delete(agentId);
    return line;
  }
  if (chunk === DELETE || chunk === BACKSPACE) {
    const typed = buffers.get(agentId);
    if (typed) {
      const shortened = withoutLastCharacter(typed);
      if (shortened.length > 0) buffers.set(agentId, shortened);
      else buffers.delete(agentId);
    }
    return null;
  }
  // Escape sequences of cursor and function keys, Tab and other control keys are ignored.
  if (chunk.length === 0 || chunk.charCodeAt(0) < 32) return null;
  append(agentId, chunk);
  return null;
}

function append(agentId: string, text: string): void {
  // Past the limit the start of the line is kept and later typing is lost.
  buffers.set(agentId, cutToLimit((buffers.get(agentId) ?? '') + text, TYPED_INPUT_LIMIT));
}

/** Drops the line being typed for an agent (the agent was removed). */
export function clearTypedInput(agentId: string): void {
  buffers.delete(agentId);
}
