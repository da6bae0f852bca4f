// The release notes the user has not seen yet, one version at a time, newest first. The notes are
// chosen once, when the view opens; the newest of them is recorded as shown at once, so the same
// notes never come twice.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { notesNewerThan, RELEASE_NOTES, type ReleaseNote } from './releaseNotes';
import { NoticeDialog } from './NoticeDialog';
import { PREVIOUS_VERSION_SHOWN_KEY, readStored, writeStored } from './versionMarkers';

interface WhatsNewDialogProps {
  onDismiss: () => void;
  notes?: readonly ReleaseNote[];
}

export function WhatsNewDialog({ onDismiss, notes = RELEASE_NOTES }: WhatsNewDialogProps) {
  const [selected] = useState(() => notesNewerThan(readStored(PREVIOUS_VERSION_SHOWN_KEY) ?? '0.0.0', notes));
  const [index, setIndex] = useState(0);

  useEffect(() => {
    if (selected.length === 0) onDismiss();
    else writeStored(PREVIOUS_VERSION_SHOWN_KEY, selected[0].version);
    // Once per opening: the selection is fixed while the view is open.
  }, [selected]);

  if (selected.length === 0) return null;
  const note = selected[index];
  const newer = () => setIndex((current) => Math.max(0, current - 1));
  const older = () => setIndex((current) => Math.min(selected.length - 1, current + 1));

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'ArrowLeft') newer();
    else if (event.key === 'ArrowRight') older();
    else return;
    event.preventDefault();
  };

  return (
    <NoticeDialog titleId="whats-new-title" title="What's New in Vorn" onDismiss={onDismiss} onKeyDown={onKeyDown}>
      <section className="mt-3" aria-live="polite">
        <h3 className="text-[14px] font-medium text-text-0">{`v${note.version} — ${note.title}`}</h3>
        <p className="mt-0.5 font-mono text-[11px] text-text-3">{note.date}</p>
        <ul className="mt-2 list-disc space-y-1 pl-5 text-[13px] text-text-1">
          {note.changes.map((change) => (
            <li key={change}>{change}</li>
          ))}
        </ul>
      </section>
      {selected.length > 1 && (
        <div className="mt-3 flex items-center justify-center gap-3 text-[12px] text-text-2">
          <button
            type="button"
            aria-label="Previous version"
            disabled={index === 0}
            onClick={newer}
            className="rounded-sm px-1.5 hover:bg-bg-2 disabled:opacity-30 disabled:hover:bg-transparent"
          >
            ◀
          </button>
          <span>{`${index + 1} of ${selected.length}`}</span>
          <button
            type="button"
            aria-label="Next version"
            disabled={index === selected.length - 1}
            onClick={older}
            className="rounded-sm px-1.5 hover:bg-bg-2 disabled:opacity-30 disabled:hover:bg-transparent"
          >
            ▶
          </button>
        </div>
      )}
    </NoticeDialog>
  );
}
