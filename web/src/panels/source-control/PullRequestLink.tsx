import { openAddress } from '../runs/openAddress';

/**
 * The agent's pull request, for as long as the agent has one: its address opens in the browser.
 * A narrow panel wraps the address rather than cut its end, which holds the request's number.
 */
export function PullRequestLink({ url }: { url: string }) {
  return (
    <div className="flex min-w-0 items-baseline gap-1.5 border-b border-border-subtle px-2 py-1 text-[12px]">
      <span className="shrink-0 text-text-2">Pull request</span>
      <a
        href={url}
        title={url}
        onClick={(event) => {
          event.preventDefault();
          openAddress(url);
        }}
        className="min-w-0 break-all text-accent underline-offset-2 hover:text-accent-hover hover:underline"
      >
        {url}
      </a>
    </div>
  );
}
