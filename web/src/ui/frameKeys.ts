// Keys that belong to the application's frame even while a terminal has the focus. A terminal
// would otherwise turn Ctrl+K or Ctrl+1 into control characters for its program and stop the key;
// it asks here first and leaves a claimed key to travel on to the frame's listener. The frame
// installs its test when its shortcut listener mounts; until then no key is claimed.
type KeyClaim = (event: KeyboardEvent) => boolean;

const nothingClaimed: KeyClaim = () => false;
let claim: KeyClaim = nothingClaimed;

/** Installs the frame's test; the returned function removes it again (if still installed). */
export function setFrameKeyClaim(test: KeyClaim): () => void {
  claim = test;
  return () => {
    if (claim === test) claim = nothingClaimed;
  };
}

/** True when the frame acts on this key now, so a terminal must leave it alone. */
export function isClaimedByFrame(event: KeyboardEvent): boolean {
  return claim(event);
}
