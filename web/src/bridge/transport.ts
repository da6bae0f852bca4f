// The only module that touches the web view. The desktop layer injects `window.__VORN__` before
// the page's scripts run; without it (Vitest, a plain browser) every call goes to an in-memory
// stand-in that tests drive. Besides the two raw operations this module offers small typed helpers
// for the framework operations that page code calls outside the command client.
import { MemoryTransport, type EventHandler, type Unlisten } from './memoryTransport';

export type { EventHandler, Unlisten };

/** What the desktop layer injects. A rejection's reason is a plain text, never an Error. */
export interface VornHost {
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
}

declare global {
  interface Window {
    __VORN__?: VornHost;
  }
}

/** The stand-in used while no desktop layer is present; tests drive it directly. */
export const memoryTransport = new MemoryTransport();

// Looked up on every call rather than once, so a host installed after this module loaded (a test
// that fakes the desktop layer) is still used.
function host(): VornHost {
  const injected = typeof window === 'undefined' ? undefined : window.__VORN__;
  return injected ?? memoryTransport;
}

export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && window.__VORN__ !== undefined;
}

/** Calls a command or framework operation; the promise is the host's own. */
export function invokeRaw(command: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return host().invoke(command, args);
  } catch (thrown) {
    // A host that throws instead of rejecting still gives the caller a rejected promise with text.
    return Promise.reject(thrown instanceof Error ? thrown.message : String(thrown));
  }
}

/** Subscribes to an event from the core or the window; resolves to the unsubscribe function. */
export function listenRaw(event: string, handler: EventHandler): Promise<Unlisten> {
  try {
    return host().listen(event, handler);
  } catch (thrown) {
    return Promise.reject(thrown instanceof Error ? thrown.message : String(thrown));
  }
}

// ---- Window controls (the title bar) ----

export interface WindowSize {
  width: number;
  height: number;
  maximized: boolean;
}

export function minimizeWindow(): Promise<unknown> {
  return invokeRaw('plugin:window|minimize', {});
}

export function toggleMaximizeWindow(): Promise<unknown> {
  return invokeRaw('plugin:window|toggle_maximize', {});
}

/** Requests the window's close; the core cancels it and sends `confirm-close`. */
export function closeWindow(): Promise<unknown> {
  return invokeRaw('plugin:window|close', {});
}

export async function isWindowMaximized(): Promise<boolean> {
  return (await invokeRaw('plugin:window|is_maximized', {})) === true;
}

/** Follows the window's size and maximized state. */
export function onWindowResized(handler: (size: WindowSize) => void): Promise<Unlisten> {
  return listenRaw('window-resized', (payload) => handler(payload as WindowSize));
}

// ---- Application, dialogs, notifications, opener, process ----

export async function getAppVersion(): Promise<string> {
  return String(await invokeRaw('plugin:app|version', {}));
}

/** Opens the folder picker; resolves to the chosen folder, or null when it was dismissed. */
export async function pickFolder(title: string): Promise<string | null> {
  const chosen = await invokeRaw('plugin:dialog|open', { directory: true, multiple: false, title });
  return typeof chosen === 'string' ? chosen : null;
}

export function sendNotification(title: string, body: string): Promise<unknown> {
  return invokeRaw('plugin:notification|notify', { title, body });
}

/** Opens an address in the default browser. */
export function openUrl(url: string): Promise<unknown> {
  return invokeRaw('plugin:opener|open_url', { url });
}

// ---- Clipboard (read only) ----

/** The clipboard's text, read by the desktop layer; null when it holds none. */
export async function readClipboardText(): Promise<string | null> {
  const text = await invokeRaw('plugin:clipboard-manager|read_text', {});
  return typeof text === 'string' ? text : null;
}

/** The clipboard's image as PNG bytes, read by the desktop layer; null when it holds none. */
export async function readClipboardImage(): Promise<Uint8Array<ArrayBuffer> | null> {
  const encoded = await invokeRaw('plugin:clipboard-manager|read_image', {});
  if (typeof encoded !== 'string') return null;
  const binary = atob(encoded);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}
