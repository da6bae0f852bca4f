// All state of the update flow and of the start-up notices. The store guards its own status: each
// action that moves it checks the move against UPDATE_TRANSITIONS and, when the move is not
// allowed, changes nothing and says so on the console.
import { create } from './state';
import type { RollbackInfo } from '../types/records';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'installing' | 'error';

/** The update a check found; `date` and `body` are absent when the update carries none. */
export interface UpdateInfo {
  version: string;
  date?: string;
  body?: string;
}

export const UPDATE_TRANSITIONS: Readonly<Record<UpdateStatus, readonly UpdateStatus[]>> = {
  idle: ['checking'],
  checking: ['available', 'idle', 'error'],
  available: ['downloading'],
  downloading: ['ready', 'error'],
  ready: ['installing'],
  installing: ['idle', 'error'],
  error: ['idle'],
};

export function canTransition(from: UpdateStatus, to: UpdateStatus): boolean {
  return UPDATE_TRANSITIONS[from].includes(to);
}

export interface UpdateState {
  status: UpdateStatus;
  updateInfo: UpdateInfo | null;
  /** Whole percent of the download, 0 to 100. */
  progress: number;
  /** The message of the last failure. */
  error: string | null;
  /** Why the last download or install failed: the status bar says so until the next check. */
  failure: string | null;
  showWhatsNew: boolean;
  /** The rollback the core reported at start, while its notice is due. */
  rollbackInfo: RollbackInfo | null;
  /** When the download completed, in ms since the epoch. */
  readySince: number | null;

  checkStarted: () => void;
  updateFound: (info: UpdateInfo) => void;
  noUpdate: () => void;
  downloadStarted: () => void;
  downloadProgress: (percent: number) => void;
  downloadComplete: () => void;
  installStarted: () => void;
  /** Moves any status to "error". */
  setError: (message: string) => void;
  /** A download or install ended without the update: "error", told in the status bar. */
  updateFailed: (message: string) => void;
  /** Back to "idle"; only from "error". */
  reset: () => void;
  setShowWhatsNew: (show: boolean) => void;
  setRollbackInfo: (info: RollbackInfo | null) => void;
}

type Fields = Pick<
  UpdateState,
  'status' | 'updateInfo' | 'progress' | 'error' | 'failure' | 'showWhatsNew' | 'rollbackInfo' | 'readySince'
>;

export const INITIAL_UPDATE_FIELDS: Fields = {
  status: 'idle',
  updateInfo: null,
  progress: 0,
  error: null,
  failure: null,
  showWhatsNew: false,
  rollbackInfo: null,
  readySince: null,
};

export const useUpdateStore = create<UpdateState>((set, get) => {
  // Moves the status to `to` together with `fields`, if the table allows the move.
  const move = (to: UpdateStatus, fields: Partial<Fields> = {}, note = ''): void => {
    const from = get().status;
    if (!canTransition(from, to)) {
      console.warn(`updateStore: invalid transition ${from} → ${to}${note}`);
      return;
    }
    set({ ...fields, status: to });
  };

  return {
    ...INITIAL_UPDATE_FIELDS,
    checkStarted: () => move('checking', { error: null, failure: null }),
    updateFound: (info) => move('available', { updateInfo: info }),
    noUpdate: () => move('idle', {}, ' (noUpdate)'),
    downloadStarted: () => move('downloading', { progress: 0 }),
    downloadProgress: (percent) => set({ progress: percent }),
    downloadComplete: () => move('ready', { progress: 100, readySince: Date.now() }),
    installStarted: () => move('installing'),
    setError: (message) => set({ status: 'error', error: message }),
    updateFailed: (message) => set({ status: 'error', error: message, failure: message }),
    reset: () => {
      const { status } = get();
      if (status !== 'error') {
        console.warn(`updateStore: reset only valid from error, current: ${status}`);
        return;
      }
      set({ status: 'idle', error: null, failure: null, progress: 0, readySince: null });
    },
    setShowWhatsNew: (show) => set({ showWhatsNew: show }),
    setRollbackInfo: (info) => set({ rollbackInfo: info }),
  };
});
