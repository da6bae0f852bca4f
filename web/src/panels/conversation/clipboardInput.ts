// Pasted images and dropped files become paths typed into the agent's terminal: an image is saved
// by the core as a temporary file, whose quoted path is typed (the agent program reads the file);
// dropped files are typed as their quoted paths. No Enter follows, so the user goes on typing.
import { backendApi } from '../../bridge/backendApi';
import { isDesktopHost, readClipboardImage, readClipboardText } from '../../bridge/transport';
import { useAgentStore } from '../../stores/agentStore';
import { errorObjectMessage } from '../../stores/agentActions';
import { imageTooLargeMessage, quotePaths, shellQuote } from './pathQuoting';
import { droppingFailure } from '../../lib/failures';

function setStatus(message: string): void {
  useAgentStore.getState().setStatusMessage(message);
}

/** The bytes of a blob; older engines have no Blob.arrayBuffer, only FileReader. */
export function readBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === 'function') return blob.arrayBuffer().then((buffer) => new Uint8Array(buffer));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read clipboard image'));
    reader.readAsArrayBuffer(blob);
  });
}

/**
 * Saves a clipboard image and types its quoted path into the agent. An image over the limit is
 * refused with its size; any failure is shown in the status bar.
 */
export async function pasteImage(agentId: string, image: Blob): Promise<void> {
  const tooLarge = imageTooLargeMessage(image.size);
  if (tooLarge !== null) {
    setStatus(tooLarge);
    return;
  }
  try {
    const bytes = await readBytes(image);
    const path = await backendApi.saveClipboardImage(bytes);
    // Recorded so the file is deleted when the agent is killed.
    useAgentStore.getState().addTempFile(agentId, path);
    await backendApi.writePty(agentId, shellQuote(path));
  } catch (reason) {
    setStatus(errorObjectMessage(reason, 'Clipboard paste failed'));
  }
}

/** The first image item of a paste, or null when the paste holds text only. */
export function findImageItem(items: DataTransferItemList | null | undefined): DataTransferItem | null {
  if (!items) return null;
  for (let index = 0; index < items.length; index += 1) {
    if (items[index].type.startsWith('image/')) return items[index];
  }
  return null;
}

/** Types the quoted paths, separated by blanks; nothing for an empty list. */
export async function insertPaths(agentId: string, paths: readonly string[]): Promise<void> {
  if (paths.length === 0) return;
  try {
    await backendApi.writePty(agentId, quotePaths(paths));
  } catch {
    setStatus('File drop failed — agent may have exited');
  }
}

/** The paths a host attached to dropped files (a `path` member); files without one are skipped. */
export function pathsOfDroppedFiles(files: FileList | readonly File[] | null | undefined): string[] {
  if (!files) return [];
  const paths: string[] = [];
  for (const file of Array.from(files)) {
    const path = (file as File & { path?: unknown }).path;
    if (typeof path === 'string' && path.length > 0) paths.push(path);
  }
  return paths;
}

/** What the clipboard holds for a paste, each part read when it is used. */
interface ClipboardContent {
  image: (() => Promise<Blob>) | null;
  text: (() => Promise<string>) | null;
}

/**
 * In the desktop window the web view's own read does not answer until the user confirms a second,
 * native Paste; the desktop layer reads the clipboard for the page instead.
 */
async function desktopClipboard(): Promise<ClipboardContent> {
  const image = await readClipboardImage();
  if (image !== null) {
    const blob = new Blob([image], { type: 'image/png' });
    return { image: () => Promise.resolve(blob), text: null };
  }
  const text = await readClipboardText();
  return { image: null, text: text === null ? null : () => Promise.resolve(text) };
}

/** The web view's clipboard: the first item holding an image, else the first item's text. */
async function pageClipboard(): Promise<ClipboardContent> {
  const items = await navigator.clipboard.read();
  for (const item of items) {
    const imageType = item.types.find((type) => type.startsWith('image/'));
    if (imageType) return { image: () => item.getType(imageType), text: null };
  }
  const first = items[0];
  if (!first || !first.types.includes('text/plain')) return { image: null, text: null };
  return { image: null, text: async () => (await first.getType('text/plain')).text() };
}

/**
 * The context menu's paste: the clipboard's image is pasted as an image; without one, its plain
 * text goes through `pasteText`, the terminal's own paste, so it arrives exactly as a Ctrl+V paste
 * does (line breaks as carriage returns, bracketed when the program asked for it).
 */
export async function pasteFromClipboard(agentId: string, pasteText: (text: string) => void): Promise<void> {
  let content: ClipboardContent;
  try {
    content = await (isDesktopHost() ? desktopClipboard() : pageClipboard());
  } catch {
    setStatus('Paste failed — clipboard access denied');
    return;
  }
  if (content.image) {
    try {
      await pasteImage(agentId, await content.image());
    } catch {
      setStatus('Clipboard paste failed');
    }
    return;
  }
  if (!content.text) return;
  // A failed text paste is dropped like any terminal write.
  const text = await droppingFailure(content.text(), '');
  if (text.length > 0) pasteText(text);
}
