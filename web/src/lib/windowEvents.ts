// The page's own window events, through which parts that hold no reference to each other talk.
// Each is a CustomEvent on the window; every one of them is named here, once, with the type of
// its detail, and sent and heard only through these helpers.
import type { OpenDiffViewerRequest } from '../types/diffViewer';

/** The dock's component names that the menus and the palette bring to the front. */
export type FocusPanelType = 'chat' | 'diff' | 'terminal' | 'run' | 'gstack';

export interface WindowEvent<Detail> {
  readonly name: string;
  send: Detail extends void ? () => void : (detail: Detail) => void;
  /** Calls `handler` with each event's detail until the returned function is called. */
  listen: (handler: (detail: Detail) => void) => () => void;
}

function windowEvent<Detail = void>(name: string): WindowEvent<Detail> {
  const send = (detail?: Detail): void => {
    window.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
  };
  return {
    name,
    send: send as unknown as WindowEvent<Detail>['send'],
    listen: (handler) => {
      const listener = (event: Event) => handler((event as CustomEvent<Detail>).detail);
      window.addEventListener(name, listener);
      return () => window.removeEventListener(name, listener);
    },
  };
}

export const windowEvents = {
  showSettings: windowEvent('vorn:show-settings'),
  showAbout: windowEvent('vorn:show-about'),
  showShortcuts: windowEvent('vorn:show-shortcuts'),
  checkForUpdates: windowEvent('vorn:check-for-updates'),
  focusPanel: windowEvent<{ type: FocusPanelType }>('vorn:focus-panel'),
  saveLayout: windowEvent('vorn:save-layout'),
  resetLayout: windowEvent('vorn:reset-layout'),
  /** Asks the source-control views to load the agents' changes and the branch again. */
  diffRefresh: windowEvent('vorn:diff-refresh'),
  /** Sent by the change list's loader once it answered a refresh request. */
  diffRefreshComplete: windowEvent('vorn:diff-refresh-complete'),
  openDiffViewer: windowEvent<OpenDiffViewerRequest>('vorn:open-diff-viewer'),
  /** The theme was applied (lib/theme.ts). */
  themeChanged: windowEvent('vorn-theme-changed'),
  /** The font size changed (lib/fontSize.ts). */
  fontSizeChanged: windowEvent('vorn-font-size-changed'),
} as const;
