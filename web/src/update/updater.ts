// The updater as the update flow sees it: a check that answers nothing or a found update, and the
// found update's download with progress reports, its installation and its release. The core does
// the work (it holds the found update as its pending one); this module only shapes the calls.
import { backendApi } from '../bridge/backendApi';
import { listenTo, UPDATE_DOWNLOAD_PROGRESS, type UpdateDownloadProgressPayload } from '../bridge/events';

/** A report of a running download. */
export type DownloadEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export interface FoundUpdate {
  version: string;
  date: string | null;
  body: string | null;
  /** Resolves once the package is downloaded and its signature verified. */
  download: (onEvent: (event: DownloadEvent) => void) => Promise<void>;
  /** Puts the downloaded package in place of the installed version. */
  install: () => Promise<void>;
  /** Drops the update and its downloaded bytes. */
  release: () => Promise<void>;
}

const sizeOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;

function downloadEventOf(payload: UpdateDownloadProgressPayload | null): DownloadEvent | null {
  switch (payload?.event) {
    case 'Started':
      return { event: 'Started', contentLength: sizeOrNull(payload.content_length) };
    case 'Progress':
      return { event: 'Progress', chunkLength: sizeOrNull(payload.chunk_length) ?? 0 };
    case 'Finished':
      return { event: 'Finished' };
    default:
      return null;
  }
}

async function download(onEvent: (event: DownloadEvent) => void): Promise<void> {
  // Subscribed before the download starts, so its first report is not missed.
  const stop = await listenTo(UPDATE_DOWNLOAD_PROGRESS, (payload) => {
    const event = downloadEventOf(payload);
    if (event) onEvent(event);
  });
  try {
    await backendApi.downloadUpdate();
  } finally {
    stop();
  }
}

const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** Asks for a newer version; null when there is none. */
export async function checkForUpdate(): Promise<FoundUpdate | null> {
  const found = await backendApi.checkForUpdate();
  if (found === null || typeof found !== 'object' || typeof found.version !== 'string') return null;
  return {
    version: found.version,
    date: optionalText(found.date),
    body: optionalText(found.body),
    download,
    install: async () => {
      await backendApi.installUpdate();
    },
    release: async () => {
      await backendApi.releaseUpdate();
    },
  };
}
