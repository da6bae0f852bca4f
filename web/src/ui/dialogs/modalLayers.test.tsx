import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { resolveDialog, showConfirm, useDialogStore } from '../../stores/dialogStore';
import { useAgentStore } from '../../stores/agentStore';
import { initialAgentState } from '../../stores/agentStoreState';
import { CommandPalette } from '../../frame/CommandPalette';
import { KeyboardShortcutsDialog } from '../../frame/KeyboardShortcutsDialog';
import { DialogHost } from './DialogHost';
import { testActions } from '../../test/frameTestSupport';

beforeEach(() => useAgentStore.setState(initialAgentState(new Set())));
afterEach(() => {
  cleanup();
  while (useDialogStore.getState().current) resolveDialog(null);
});

/** Lets the focus go back: it moves once the closed layer has left the document. */
const settle = () => act(() => Promise.resolve());

function Page() {
  return (
    <>
      <button type="button">outside</button>
      <CommandPalette actions={testActions} />
      <KeyboardShortcutsDialog actions={testActions} />
      <DialogHost />
    </>
  );
}

const paletteOpen = () => useAgentStore.getState().commandPaletteOpen;
const escape = () => fireEvent.keyDown(document.activeElement ?? window, { key: 'Escape' });
const tab = (shift = false) => fireEvent.keyDown(document.activeElement ?? window, { key: 'Tab', shiftKey: shift });

it('Escape closes only the top layer, and each gives the focus back where it was', async () => {
  render(<Page />);
  const outside = screen.getByRole('button', { name: 'outside' });
  outside.focus();
  act(() => useAgentStore.getState().setCommandPaletteOpen(true));
  const field = screen.getByRole('textbox', { name: 'Type a command...' });
  field.focus();
  let answer: Promise<boolean | null> = Promise.resolve(null);
  act(() => {
    answer = showConfirm({ title: 'Agent is working', message: 'Kill anyway?', okLabel: 'Kill' });
  });
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Kill' }));

  escape();
  await expect(answer).resolves.toBeNull();
  expect(paletteOpen()).toBe(true);
  await settle();
  expect(document.activeElement).toBe(field);

  escape();
  expect(paletteOpen()).toBe(false);
  await settle();
  expect(document.activeElement).toBe(outside);
});

it('a dialog following another in the queue gives the focus back to where the first one took it', async () => {
  render(<Page />);
  const outside = screen.getByRole('button', { name: 'outside' });
  outside.focus();
  act(() => {
    void showConfirm({ title: 'First', message: 'one' });
    void showConfirm({ title: 'Second', message: 'two' });
  });
  fireEvent.click(screen.getByRole('button', { name: 'OK' }));
  await settle();
  expect(screen.getByRole('dialog', { name: 'Second' })).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'OK' }));
  await settle();
  expect(document.activeElement).toBe(outside);
});

it('Tab stays inside the top layer, also when the focus was left outside it', async () => {
  render(<Page />);
  const outside = screen.getByRole('button', { name: 'outside' });
  outside.focus();
  act(() => window.dispatchEvent(new Event('vorn:show-shortcuts')));
  const close = screen.getByRole('button', { name: 'Close' });
  expect(document.activeElement).toBe(close);
  tab();
  expect(document.activeElement).toBe(close);
  outside.focus();
  tab(true);
  expect(document.activeElement).toBe(close);
  escape();
  expect(screen.queryByRole('dialog')).toBeNull();
  await settle();
  expect(document.activeElement).toBe(outside);
});

it('the palette keeps Tab inside its box', () => {
  render(<Page />);
  act(() => useAgentStore.getState().setCommandPaletteOpen(true));
  const field = screen.getByRole('textbox', { name: 'Type a command...' });
  field.focus();
  tab();
  expect(document.activeElement).toBe(field);
  tab(true);
  expect(document.activeElement).toBe(field);
});
