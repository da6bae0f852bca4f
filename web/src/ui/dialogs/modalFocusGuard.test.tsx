import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, expect, it } from 'vitest';
import { ModalFrame } from './ModalFrame';
import { useModalKeys } from './useModalKeys';

afterEach(cleanup);

/** The guard acts once the mutation or focus change has been seen (a microtask later). */
const settle = () => act(() => Promise.resolve());

// A dock panel with a toolbar button, and a dialog drawn inside the panel (as the source-control
// dialogs are): its action disables itself while it runs, and runs until `finish` is called.
let finish: () => void = () => {};

function Dialog({ onClose, autoFocusAction }: { onClose: () => void; autoFocusAction: boolean }) {
  const panelRef = useRef<HTMLDivElement>(null);
  const [running, setRunning] = useState(false);
  useModalKeys(onClose, panelRef);
  return (
    <ModalFrame titleId="t" title="Create" onDismiss={onClose} panelRef={panelRef}>
      <button
        type="button"
        autoFocus={autoFocusAction}
        disabled={running}
        onClick={() => {
          setRunning(true);
          finish = () => setRunning(false);
        }}
      >
        Create PR
      </button>
    </ModalFrame>
  );
}

function Panel({ autoFocusAction = true }: { autoFocusAction?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="dv-content-container">
      <button type="button" onClick={() => setOpen(true)}>
        PR
      </button>
      {open && <Dialog onClose={() => setOpen(false)} autoFocusAction={autoFocusAction} />}
    </div>
  );
}

const dialog = () => screen.getByRole('dialog');
const inDialog = () => dialog().contains(document.activeElement);

it('a dialog that places the focus nowhere inside takes it on its first control', async () => {
  render(<Panel autoFocusAction={false} />);
  const opener = screen.getByRole('button', { name: 'PR' });
  opener.focus();
  fireEvent.click(opener);
  await settle();
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
});

it('a clicked button that disables itself leaves the focus in the dialog, and gets it back when usable', async () => {
  render(<Panel />);
  fireEvent.click(screen.getByRole('button', { name: 'PR' }));
  await settle();
  const create = screen.getByRole('button', { name: 'Create PR' });
  expect(document.activeElement).toBe(create);
  fireEvent.click(create);
  await settle();
  // Not the toolbar's PR button behind the backdrop: Enter there would open another dialog.
  expect(create).toHaveProperty('disabled', true);
  expect(document.activeElement).toBe(dialog());
  act(() => finish());
  await settle();
  expect(document.activeElement).toBe(create);
});

it('focus moved behind the dialog comes back, and Enter aimed behind it is stopped', async () => {
  render(<Panel />);
  fireEvent.click(screen.getByRole('button', { name: 'PR' }));
  await settle();
  const behind = screen.getByRole('button', { name: 'PR', hidden: true });
  act(() => behind.focus());
  await settle();
  expect(inDialog()).toBe(true);
  const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
  behind.dispatchEvent(enter);
  expect(enter.defaultPrevented).toBe(true);
  expect(inDialog()).toBe(true);
});

it('Shift+Tab on the dialog itself stays inside it', async () => {
  render(<Panel />);
  fireEvent.click(screen.getByRole('button', { name: 'PR' }));
  await settle();
  fireEvent.click(screen.getByRole('button', { name: 'Create PR' }));
  await settle();
  expect(document.activeElement).toBe(dialog());
  fireEvent.keyDown(dialog(), { key: 'Tab', shiftKey: true });
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
});

it('Tab and a shifted Tab that WebKit names "Unidentified" move between the controls, round the ends', async () => {
  render(<Panel />);
  fireEvent.click(screen.getByRole('button', { name: 'PR' }));
  await settle();
  const create = screen.getByRole('button', { name: 'Create PR' });
  const close = screen.getByRole('button', { name: 'Close' });
  expect(document.activeElement).toBe(create);
  fireEvent.keyDown(create, { key: 'Unidentified', code: 'Tab', shiftKey: true });
  expect(document.activeElement).toBe(close);
  fireEvent.keyDown(close, { key: 'Unidentified', code: 'Tab', shiftKey: true });
  expect(document.activeElement).toBe(create);
  fireEvent.keyDown(create, { key: 'Tab' });
  expect(document.activeElement).toBe(close);
});
