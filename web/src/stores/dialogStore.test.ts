import { afterEach, describe, expect, it } from 'vitest';
import { resolveDialog, showConfirm, showPrompt, useDialogStore } from './dialogStore';

afterEach(() => {
  // Answer anything a failed test left behind so the next test starts with an empty queue.
  while (useDialogStore.getState().current) resolveDialog(null);
});

describe('dialog queue', () => {
  it('shows requests one at a time in call order, each settling with its own answer', async () => {
    const first = showConfirm({ title: 'One', message: 'm' });
    const second = showPrompt({ title: 'Two', message: 'm', defaultValue: 'x' });
    const third = showConfirm({ title: 'Three', message: 'm', okLabel: 'Kill' });

    expect(useDialogStore.getState().current?.title).toBe('One');
    expect(useDialogStore.getState().queue.map((request) => request.title)).toEqual(['Two', 'Three']);

    resolveDialog(false);
    // The next request is on screen before the first caller resumes.
    expect(useDialogStore.getState().current?.title).toBe('Two');
    await expect(first).resolves.toBe(false);

    resolveDialog('  typed  ');
    expect(useDialogStore.getState().current).toMatchObject({ title: 'Three', okLabel: 'Kill' });
    resolveDialog(null);

    await expect(second).resolves.toBe('  typed  ');
    await expect(third).resolves.toBeNull();
    expect(useDialogStore.getState()).toMatchObject({ current: null, queue: [] });
  });

  it('fills in the default labels and texts', () => {
    void showConfirm({ title: 'T', message: 'M' });
    expect(useDialogStore.getState().current).toMatchObject({
      type: 'confirm',
      okLabel: 'OK',
      cancelLabel: 'Cancel',
      defaultValue: '',
    });
    resolveDialog(null);
    void showPrompt({ title: 'T', message: 'M', cancelLabel: 'No' });
    expect(useDialogStore.getState().current).toMatchObject({
      type: 'prompt',
      okLabel: 'OK',
      cancelLabel: 'No',
      defaultValue: '',
    });
  });

  it('ignores an answer while nothing is shown', () => {
    expect(() => resolveDialog(true)).not.toThrow();
    expect(useDialogStore.getState().current).toBeNull();
  });
});
