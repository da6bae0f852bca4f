// Output is handed to xterm in slices. xterm parses each write in one go and only yields to the
// rest of the page between writes (after about 12 ms of parsing), so a large chunk written whole
// keeps the page's main thread busy for as long as its parse takes: another agent's echo, a
// command's reply and the next frame all wait behind it. Slices of a few thousand characters let
// xterm's write buffer give the page its turn between them.

/** The longest piece of output handed to xterm in one write, in UTF-16 code units. */
export const TERMINAL_WRITE_SLICE = 16 * 1024;

/** `data` as consecutive pieces of at most `limit` code units, never splitting a surrogate pair. */
export function sliceOutput(data: string, limit = TERMINAL_WRITE_SLICE): string[] {
  if (data.length <= limit) return [data];
  const pieces: string[] = [];
  let from = 0;
  while (from < data.length) {
    let to = Math.min(from + limit, data.length);
    // A high surrogate at the end of a piece stays with its low surrogate.
    if (to < data.length && to - from > 1) {
      const last = data.charCodeAt(to - 1);
      if (last >= 0xd800 && last <= 0xdbff) to--;
    }
    pieces.push(data.slice(from, to));
    from = to;
  }
  return pieces;
}

/**
 * Writes `data` through `write` slice by slice, in order; `done` goes with the last slice, so it
 * runs once all of `data` is parsed.
 */
export function writeInSlices(
  write: (piece: string, done?: () => void) => void,
  data: string,
  done?: () => void,
  limit = TERMINAL_WRITE_SLICE,
): void {
  const pieces = sliceOutput(data, limit);
  const last = pieces.length - 1;
  for (let index = 0; index < last; index++) write(pieces[index]);
  write(pieces[last], done);
}
