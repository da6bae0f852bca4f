// The about view: the product name and the running version. Opened by "vorn:show-about".
import { useEffect, useState } from 'react';
import { getAppVersion } from '../bridge/transport';
import { provideFrameServices } from '../frame/frameServices';
import { SHOW_ABOUT_EVENT } from '../frame/windowEvents';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { CloseIcon } from '../ui/icons';

// The view answers "vorn:show-about": Help › About Vorn comes alive.
provideFrameServices({ aboutView: true });

export function AboutDialog() {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const show = () => setOpen(true);
    window.addEventListener(SHOW_ABOUT_EVENT, show);
    return () => window.removeEventListener(SHOW_ABOUT_EVENT, show);
  }, []);

  if (!open) return null;
  return <AboutPanel onClose={() => setOpen(false)} />;
}

function AboutPanel({ onClose }: { onClose: () => void }) {
  const [version, setVersion] = useState<string | null>(null);
  useModalKeys(onClose);

  useEffect(() => {
    let active = true;
    getAppVersion().then(
      (value) => {
        if (active) setVersion(value);
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);

  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="about-title"
        className="w-[360px] rounded-lg border border-border bg-bg-0 shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-border px-5 py-3">
          <h2 id="about-title" className="font-display text-[16px] font-bold text-text-0">
            About Vorn
          </h2>
          <button type="button" aria-label="Close" onClick={onClose} className="text-text-3 hover:text-text-0">
            <CloseIcon />
          </button>
        </div>
        <div className="flex flex-col items-center gap-1 px-5 py-8">
          <p className="font-display text-[32px] font-bold text-text-0">Vorn</p>
          <p className="font-mono text-[13px] text-text-2">{version === null ? '\u00a0' : `v${version}`}</p>
        </div>
      </div>
    </div>
  );
}
