// The "New agent" button on the Agents tab. Its menu calls quickSpawn and quickSpawnFree, which
// the lifecycle page code provides; until then the tab shows no button rather than one that does
// nothing.

export function NewAgentMenuButton() {
  return null;
}
