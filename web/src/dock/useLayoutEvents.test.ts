import { expect, it } from 'vitest';
import { memoryTransport } from '../bridge/transport';
import { useAgentStore } from '../stores/agentStore';
import { useDialogStore } from '../stores/dialogStore';
import { resetPageState } from '../test/pageFixtures';
import type { DockLayoutHandle } from './DockLayout';
import { saveLayoutAsPreset } from './useLayoutEvents';

it('does not save or ask when the dock gives no snapshot, and says so', async () => {
  resetPageState();
  memoryTransport.answer('get_layouts', () => ({ activePreset: 'default', presets: {} }));
  memoryTransport.answer('save_layouts', () => null);
  const notReady: DockLayoutHandle = {
    saveLayout: () => null,
    focusPanelByType: () => undefined,
    addPanel: () => undefined,
    resetToDefault: () => undefined,
  };
  await expect(saveLayoutAsPreset(notReady, 'default')).resolves.toBeNull();
  expect(useDialogStore.getState().current).toBeNull();
  expect(memoryTransport.callsOf('save_layouts')).toEqual([]);
  expect(useAgentStore.getState().statusMessage).toBe('Could not save — try again');
});
