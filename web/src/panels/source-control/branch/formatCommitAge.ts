// A commit's age as the branch view shows it: "just now", "5m ago", "3h ago", "2d ago".

export function formatCommitAge(timestamp: number, nowMs: number = Date.now()): string {
  const age = Math.floor(nowMs / 1000) - timestamp;
  if (age < 60) return 'just now';
  const minutes = Math.floor(age / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}
