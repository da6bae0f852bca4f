// The card that greets the user once. Only its button closes it, and that is remembered in local
// storage; storage that cannot be read or written shows it at every start. It is a modal layer:
// the keyboard stays on it while it shows and goes to the dock when it closes.
import { useRef, useState } from 'react';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { droppingThrow } from '../lib/failures';

export const WELCOMED_STORAGE_KEY = 'vorn_welcomed';

function alreadyWelcomed(): boolean {
  return droppingThrow(() => localStorage.getItem(WELCOMED_STORAGE_KEY) === 'true', false);
}

const stayOpen = () => {};

export function WelcomeCard() {
  const [visible, setVisible] = useState(() => !alreadyWelcomed());
  if (!visible) return null;
  return <WelcomePanel onAcknowledged={() => setVisible(false)} />;
}

function WelcomePanel({ onAcknowledged }: { onAcknowledged: () => void }) {
  const panelRef = useRef<HTMLDivElement>(null);
  // Escape does not close it: only its button does.
  useModalKeys(stayOpen, panelRef);

  const acknowledge = () => {
    // Not remembered when it fails: the card comes back at the next start.
    droppingThrow(() => localStorage.setItem(WELCOMED_STORAGE_KEY, 'true'));
    onAcknowledged();
  };

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50">
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby="welcome-title"
        className="w-[420px] rounded-lg border border-border bg-bg-0 px-6 py-6 shadow-2xl"
      >
        <h2 id="welcome-title" className="font-display text-[20px] font-bold text-text-0">
          Welcome to Vorn
        </h2>
        <p className="mt-2 text-[13px] leading-relaxed text-text-2">
          Coordinate multiple AI coding agents from a single window. Spawn your first agent to get started.
        </p>
        <div className="mt-5 flex justify-end">
          <button
            type="button"
            autoFocus
            onClick={acknowledge}
            className="flex items-center gap-1.5 rounded-md bg-accent px-3 py-1.5 text-[13px] font-medium text-bg-0 hover:bg-accent-hover"
          >
            Get Started
            <span aria-hidden="true">→</span>
          </button>
        </div>
      </div>
    </div>
  );
}
