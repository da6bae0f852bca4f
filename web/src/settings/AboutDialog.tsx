// The about view: the product name and the running version. Opened by "vorn:show-about".
import { useEffect, useRef, useState } from 'react';
import { getAppVersion } from '../bridge/transport';
import { windowEvents } from '../lib/windowEvents';
import { ModalFrame } from '../ui/dialogs/ModalFrame';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { ignoreFailure } from '../lib/failures';

export function AboutDialog() {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const show = () => setOpen(true);
    return windowEvents.showAbout.listen(show);
  }, []);

  if (!open) return null;
  return <AboutPanel onClose={() => setOpen(false)} />;
}

function AboutPanel({ onClose }: { onClose: () => void }) {
  const [version, setVersion] = useState<string | null>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  useModalKeys(onClose, panelRef);

  useEffect(() => {
    let active = true;
    ignoreFailure(
      getAppVersion().then((value) => {
        if (active) setVersion(value);
      }),
    );
    return () => {
      active = false;
    };
  }, []);

  return (
    <ModalFrame
      titleId="about-title"
      title="About Vorn"
      onDismiss={onClose}
      panelRef={panelRef}
      look="banded"
      widthClass="w-[360px]"
    >
      <div className="flex flex-col items-center gap-1 px-5 py-8">
        <p className="font-display text-[32px] font-bold text-text-0">Vorn</p>
        <p className="font-mono text-[13px] text-text-2">{version === null ? '\u00a0' : `v${version}`}</p>
      </div>
    </ModalFrame>
  );
}
