// The run's status line under its output: the health with a coloured dot, the first local address
// it printed (with a button that opens it), the retries and the project's type.
import { formatRunHealth, runHealthTone, type RunTone } from '../../lib/runHealth';
import type { RunInfo } from '../../types/records';
import { openAddress } from './openAddress';

const DOT_COLOURS: Record<RunTone, string> = {
  success: 'bg-status-success',
  working: 'bg-status-working animate-glow-working',
  error: 'bg-status-error',
  idle: 'bg-status-idle',
};

export function RunStatusLine({ run, projectType }: { run: RunInfo; projectType: string | null }) {
  const healthText = formatRunHealth(run.health);
  const tone = runHealthTone(run.health);
  const address = run.detected_urls[0];
  const shownAddress = address !== undefined && run.health === 'Running' ? ` · ${address}` : '';
  const retry = run.retry_count > 0 ? ` · retry ${run.retry_count}/3` : '';
  const textClass = `font-mono text-[11px] ${tone === 'error' ? 'text-status-error' : 'text-text-2'}`;
  // On one line while it fits; when space is short the address and the retry count move to the
  // next line, so that neither the health word nor the address is ever cut.
  return (
    <div
      role="status"
      aria-live="polite"
      data-run-status
      className="flex min-h-6 shrink-0 items-center gap-2 border-t border-border-subtle px-2 py-0.5"
    >
      <span
        role="img"
        aria-label={`Run process ${healthText}`}
        className={`h-2 w-2 shrink-0 rounded-full ${DOT_COLOURS[tone]}`}
      />
      <span className="flex min-w-0 flex-wrap">
        <span className={`shrink-0 whitespace-nowrap ${textClass}`}>{healthText}</span>
        {shownAddress && (
          <span className={`min-w-0 break-all ${textClass}`} data-run-address>
            {shownAddress}
          </span>
        )}
        {retry && <span className={`shrink-0 whitespace-nowrap ${textClass}`}>{retry}</span>}
      </span>
      {address !== undefined && (
        <button
          type="button"
          title={`Open ${address}`}
          aria-label={`Open ${address}`}
          onClick={() => openAddress(address)}
          className="flex h-5 w-5 shrink-0 items-center justify-center rounded-sm text-text-2 hover:bg-bg-3 hover:text-text-0"
        >
          <ExternalIcon />
        </button>
      )}
      {projectType && projectType !== 'unknown' && (
        <span className="ml-auto shrink-0 rounded-sm bg-bg-2 px-1.5 font-mono text-[10px] text-text-2">
          {projectType}
        </span>
      )}
    </div>
  );
}

function ExternalIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" aria-hidden="true">
      <path
        d="M5 2H2v8h8V7M7 1.5h3.5V5M10.5 1.5L5.5 6.5"
        strokeWidth="1.2"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
