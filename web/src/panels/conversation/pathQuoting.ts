// How paths are typed into an agent's terminal: quoted for a POSIX shell, so that blanks, quotes
// and other special characters in a file name reach the agent as one literal word.

/** The largest clipboard image accepted for pasting, in bytes. */
export const MAX_CLIPBOARD_IMAGE_BYTES = 10 * 1024 * 1024;

/** The text between single quotes, each single quote inside written as '\''. */
export function shellQuote(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

/** Several paths, each quoted, separated by single blanks. */
export function quotePaths(paths: readonly string[]): string {
  return paths.map(shellQuote).join(' ');
}

/** The status text for a clipboard image over the limit, or null when it may be pasted. */
export function imageTooLargeMessage(bytes: number): string | null {
  if (bytes <= MAX_CLIPBOARD_IMAGE_BYTES) return null;
  return `Image too large (${Math.round(bytes / 1024 / 1024)}MB, max 10MB)`;
}
