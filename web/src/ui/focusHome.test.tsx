import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { resolveDialog, showConfirm, useDialogStore } from '../stores/dialogStore';
import { DialogHost } from './dialogs/DialogHost';
import { keepFocusInPanels, keyboardLeftAt } from './focusHome';
import { ContextMenu } from './menus';

afterEach(() => {
  cleanup();
  while (useDialogStore.getState().current) resolveDialog(null);
});

/** Lets the focus go back: it moves once the closed layer has left the document. */
const settle = () => act(() => Promise.resolve());

// A panel as the dock holds it: its content element, with a tab and a toolbar button that opens a
// question and, as asked, goes away or is disabled while the question is open.
function Panel({ after }: { after: 'stays' | 'goes' | 'disabled' }) {
  const [asked, setAsked] = useState(false);
  return (
    <div className="dv-content-container">
      <button type="button">Changes</button>
      {!(asked && after === 'goes') && (
        <button
          type="button"
          disabled={asked && after === 'disabled'}
          onClick={() => {
            setAsked(true);
            void showConfirm({ title: 'Push', message: 'Push now?' });
          }}
        >
          Open
        </button>
      )}
    </div>
  );
}

describe('focus after a dialog', () => {
  it.each([
    ['an opener that stays gets it back', 'stays' as const, 'Open'],
    ['an opener that went away hands it to its panel', 'goes' as const, 'Changes'],
    ['a disabled opener hands it to its panel', 'disabled' as const, 'Changes'],
  ])('%s', async (_name, after, expected) => {
    render(
      <>
        <Panel after={after} />
        <DialogHost />
      </>,
    );
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await settle();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: expected }));
  });
});

describe('focus in a panel', () => {
  function Toolbar({ state }: { state: 'enabled' | 'disabled' | 'gone' }) {
    return (
      <div className="dv-content-container">
        <div>
          <button type="button">Changes</button>
        </div>
        {state !== 'gone' && (
          <button type="button" disabled={state === 'disabled'}>
            Commit
          </button>
        )}
      </div>
    );
  }

  it.each([['disabled' as const], ['gone' as const]])(
    'a focused control that is then %s hands the focus to its panel',
    async (state) => {
      keepFocusInPanels();
      const { rerender } = render(<Toolbar state="enabled" />);
      screen.getByRole('button', { name: 'Commit' }).focus();
      rerender(<Toolbar state={state} />);
      // jsdom keeps a disabled element focused; a browser drops it to the body. Either way the
      // panel takes the focus.
      await settle();
      expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Changes' }));
    },
  );

  it("a terminal's input is not watched: its owner places the focus when the terminal goes", async () => {
    keepFocusInPanels();
    function Conversation({ open }: { open: boolean }) {
      return (
        <div className="dv-content-container">
          <button type="button">Close</button>
          {open && (
            <div className="xterm">
              <textarea aria-label="Terminal input" />
            </div>
          )}
        </div>
      );
    }
    const { rerender } = render(<Conversation open />);
    screen.getByLabelText('Terminal input').focus();
    rerender(<Conversation open={false} />);
    await settle();
    expect(document.activeElement).toBe(document.body);
  });

  it('a click that leaves the focus on the body is left alone', async () => {
    keepFocusInPanels();
    render(<Toolbar state="enabled" />);
    const commit = screen.getByRole('button', { name: 'Commit' });
    commit.focus();
    commit.blur();
    await settle();
    expect(document.activeElement).toBe(document.body);
  });
});

// Something asked for from a menu or a dialog (a new agent) takes the keyboard once it shows,
// unless somebody moved the keyboard meanwhile: the page giving it back as the layer closed is
// nobody.
describe('the keyboard moved by nobody', () => {
  function Menu() {
    const [open, setOpen] = useState(false);
    return (
      <div className="dv-content-container">
        <button type="button" onClick={() => setOpen(true)}>
          Opener
        </button>
        {open && (
          <ContextMenu
            items={[{ id: 'do', label: 'Do it', type: 'item', action: () => undefined }]}
            position={{ x: 10, y: 10 }}
            onClose={() => setOpen(false)}
          />
        )}
      </div>
    );
  }

  it.each([
    [
      'a closed dialog',
      () => {
        render(
          <>
            <Panel after="stays" />
            <DialogHost />
          </>,
        );
        const opener = screen.getByRole('button', { name: 'Open' });
        opener.focus();
        fireEvent.click(opener);
        const ok = screen.getByRole('button', { name: 'OK' });
        ok.focus();
        fireEvent.click(ok);
        return ok;
      },
    ],
    [
      'a closed menu',
      () => {
        keepFocusInPanels();
        render(<Menu />);
        const opener = screen.getByRole('button', { name: 'Opener' });
        opener.focus();
        fireEvent.click(opener);
        const item = screen.getByRole('menuitem', { name: 'Do it' });
        item.focus();
        fireEvent.click(item);
        return item;
      },
    ],
  ])('the keyboard given back by %s counts as not moved, until the user moves it', async (_name, choose) => {
    const chosen = choose();
    await settle();
    expect(document.activeElement).not.toBe(document.body);
    expect(keyboardLeftAt(chosen)).toBe(true);
    const field = document.body.appendChild(document.createElement('input'));
    field.focus();
    expect(keyboardLeftAt(chosen)).toBe(false);
    field.remove();
  });
});
