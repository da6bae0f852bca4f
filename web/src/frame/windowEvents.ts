// The page's own window events, through which parts that hold no reference to each other talk.
// Each is a CustomEvent on the window, with a detail only where named.

export const SHOW_SETTINGS_EVENT = 'vorn:show-settings';
export const SHOW_ABOUT_EVENT = 'vorn:show-about';
export const SHOW_SHORTCUTS_EVENT = 'vorn:show-shortcuts';
export const CHECK_FOR_UPDATES_EVENT = 'vorn:check-for-updates';
/** Detail {type}: one of the panel types below. */
export const FOCUS_PANEL_EVENT = 'vorn:focus-panel';
export const SAVE_LAYOUT_EVENT = 'vorn:save-layout';
export const RESET_LAYOUT_EVENT = 'vorn:reset-layout';
/** Asks the source-control views to load the agents' changes and the branch again. */
export const DIFF_REFRESH_EVENT = 'vorn:diff-refresh';
/** Sent by the change list's loader once it answered a refresh request. */
export const DIFF_REFRESH_COMPLETE_EVENT = 'vorn:diff-refresh-complete';
/** Detail {agentId, filePath} or {commitDiff: {workspacePath, commitHash}, filePath}. */
export const OPEN_DIFF_VIEWER_EVENT = 'vorn:open-diff-viewer';

/** The dock's component names that the menus and the palette bring to the front. */
export type FocusPanelType = 'chat' | 'diff' | 'terminal' | 'run' | 'gstack';

export function dispatchWindowEvent(name: string, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
}

export function focusPanel(type: FocusPanelType): void {
  dispatchWindowEvent(FOCUS_PANEL_EVENT, { type });
}
