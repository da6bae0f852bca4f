// The update flow: checks at start, every four hours and on request; a found update is downloaded
// after the installed version has been backed up, and installed when the program quits (or, after
// a day, on the status bar's "Restart to update"). A failed check goes only to the update store and
// the console; a download or install that fails says so in the status bar.
import { useCallback, useEffect } from 'react';
import { backendApi } from '../bridge/backendApi';
import { droppingFailure } from '../lib/failures';
import { getAppVersion } from '../bridge/transport';
import type { StatusBarUpdates } from '../frame/StatusBar';
import { checkForUpdate, type FoundUpdate } from './updater';
import { showToast } from '../stores/toastStore';
import { useUpdateStore, type UpdateInfo } from '../stores/updateStore';
import { PREVIOUS_VERSION_KEY, readStored, writeStored } from './versionMarkers';

export const UPDATE_CHECK_INTERVAL_MS = 14_400_000;
export const UPDATE_RETRY_DELAY_MS = 3_600_000;
const FAILURE_NOTICE_MS = 6000;

// The update of the last successful check. Held outside the store: it is an object with
// operations, not state to draw.
let pendingUpdate: FoundUpdate | null = null;
// The one retry a failed check may have scheduled.
let retryTimer: ReturnType<typeof setTimeout> | null = null;
// The menu asked while a check was already running: that check answers it.
let answerRunningCheck = false;

export function getPendingUpdate(): FoundUpdate | null {
  return pendingUpdate;
}

const store = () => useUpdateStore.getState();

/** A failure's message: an error object's message, anything else as text. */
function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

function cancelRetry(): void {
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = null;
}

function infoOf(update: FoundUpdate): UpdateInfo {
  const info: UpdateInfo = { version: update.version };
  if (update.date !== null) info.date = update.date;
  if (update.body !== null) info.body = update.body;
  return info;
}

/** Backs up the installed version, then downloads the pending update with progress. */
async function downloadPendingUpdate(): Promise<void> {
  const update = pendingUpdate;
  if (update === null) return;
  store().downloadStarted();
  try {
    await backendApi.backupCurrentVersion();
  } catch (failure) {
    console.warn('Backup failed, skipping update:', failure);
    store().updateFailed('Backup failed — update skipped');
    return;
  }
  let total = 0;
  let received = 0;
  try {
    await update.download((event) => {
      if (event.event === 'Started') {
        total = event.contentLength ?? 0;
      } else if (event.event === 'Progress') {
        received += event.chunkLength;
        if (total > 0) store().downloadProgress(Math.round((received / total) * 100));
      }
    });
    store().downloadComplete();
  } catch (failure) {
    const message = messageOf(failure);
    console.error('Update download failed:', message);
    store().updateFailed(message);
  }
}

/** What a check came to, for the one who asked for it. */
type CheckAnswer = { kind: 'none' } | { kind: 'found'; version: string } | { kind: 'failed'; message: string };

/**
 * One check now, if no other update work is under way; a found update is downloaded at once.
 * `answer` hears what the check came to as soon as it is known (before the download).
 */
async function checkOnce(asked?: (outcome: CheckAnswer) => void): Promise<void> {
  if (store().status !== 'idle') return;
  answerRunningCheck = false;
  const answer = (outcome: CheckAnswer) => {
    if (asked) asked(outcome);
    else if (answerRunningCheck) tellCheckAnswer(outcome);
    answerRunningCheck = false;
  };
  store().checkStarted();
  if (pendingUpdate !== null) {
    const old = pendingUpdate;
    pendingUpdate = null;
    // Awaited: a release still on its way could otherwise drop the update this check finds.
    await droppingFailure(old.release());
  }
  let found: FoundUpdate | null;
  try {
    found = await checkForUpdate();
  } catch (failure) {
    const message = messageOf(failure);
    console.error('Auto-update check failed:', message);
    store().setError(message);
    // A package whose signature does not verify will not verify in an hour either.
    if (!message.toLowerCase().includes('signature')) {
      cancelRetry();
      retryTimer = setTimeout(() => {
        retryTimer = null;
        store().reset();
        void performCheck();
      }, UPDATE_RETRY_DELAY_MS);
    }
    answer({ kind: 'failed', message });
    return;
  }
  if (found === null) {
    store().noUpdate();
    answer({ kind: 'none' });
    return;
  }
  pendingUpdate = found;
  store().updateFound(infoOf(found));
  answer({ kind: 'found', version: found.version });
  await downloadPendingUpdate();
}

/** One check now, if no other update work is under way; quiet, as the automatic checks are. */
export function performCheck(): Promise<void> {
  return checkOnce();
}

function tellCheckAnswer(outcome: CheckAnswer): void {
  if (outcome.kind === 'none') showToast('Vorn is up to date', 'info');
  else if (outcome.kind === 'found') showToast(`Update available: ${outcome.version}`, 'info');
  // A reason takes longer to read than a plain answer.
  else showToast(`Could not check for updates: ${outcome.message}`, 'error', FAILURE_NOTICE_MS);
}

/**
 * Help › Check for Updates: always answers. After a failure it checks again at once (the retry a
 * failed check scheduled is no longer needed); while an update is on its way it names it.
 */
export async function performManualCheck(): Promise<void> {
  const { status, updateInfo } = store();
  if (status === 'checking') {
    answerRunningCheck = true;
    return;
  }
  if (status === 'error') {
    cancelRetry();
    store().reset();
  } else if (status !== 'idle') {
    if (updateInfo !== null) tellCheckAnswer({ kind: 'found', version: updateInfo.version });
    return;
  }
  await checkOnce(tellCheckAnswer);
}

/** Installs a downloaded update before the program exits; never rejects. */
export async function installUpdateOnQuit(): Promise<void> {
  const update = pendingUpdate;
  if (store().status !== 'ready' || update === null) return;
  store().installStarted();
  try {
    await update.install();
  } catch (failure) {
    console.error('Install-on-quit failed:', failure);
    store().updateFailed(messageOf(failure));
  }
}

/**
 * Start of the page: a version change asks for What's New, a rollback for its notice. What's New
 * is asked for only once the rollback record is known, so it can never open (and mark its notes
 * as shown) ahead of the notice that must come first.
 */
async function noteStartNotices(): Promise<void> {
  // Without the version there is nothing to compare.
  const running = await droppingFailure(getAppVersion());
  let versionChanged = false;
  if (running !== undefined) {
    const previous = readStored(PREVIOUS_VERSION_KEY);
    versionChanged = previous !== null && previous !== running;
    writeStored(PREVIOUS_VERSION_KEY, running);
  }
  // The core keeps an unreadable record for the next start.
  const rollback = await droppingFailure(backendApi.getRollbackInfo());
  if (rollback) store().setRollbackInfo(rollback);
  if (versionChanged) store().setShowWhatsNew(true);
}

/**
 * Mounted once by the root. `autoCheck` is the `autoCheckUpdates` preference, null until it has
 * been read; automatic checks (at once and every four hours) run only when it is true. Returns
 * the check for the menu's "Check for Updates", which checks whatever the preference says and
 * answers.
 */
export function useAutoUpdater(autoCheck: boolean | null): () => Promise<void> {
  useEffect(() => {
    // The results are not tied to this mount: the core hands the rollback record out only once.
    void noteStartNotices();
  }, []);

  useEffect(() => {
    if (autoCheck !== true) return;
    void performCheck();
    const interval = setInterval(() => {
      if (store().status === 'idle') void performCheck();
    }, UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(interval);
  }, [autoCheck]);

  // A retry scheduled by any check, automatic or asked for, ends with the page.
  useEffect(() => cancelRetry, []);

  return useCallback(() => performManualCheck(), []);
}

/** Forgets the pending update and any scheduled retry; for tests. */
export function resetUpdateFlow(): void {
  pendingUpdate = null;
  answerRunningCheck = false;
  cancelRetry();
}

/** The update flow as the status bar reads it and installs from it; the root adds the restart. */
export const STATUS_BAR_UPDATES: Omit<StatusBarUpdates, 'restart'> = {
  source: useUpdateStore,
  getPendingUpdate,
  installStarted: () => store().installStarted(),
  setUpdateError: (message) => store().updateFailed(message),
};
