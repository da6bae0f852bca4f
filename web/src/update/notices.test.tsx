import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ReleaseNote } from './releaseNotes';
import { UpdateNotices } from './UpdateNotices';
import { INITIAL_UPDATE_FIELDS, useUpdateStore } from '../stores/updateStore';
import { WhatsNewDialog } from './WhatsNewDialog';

const store = () => useUpdateStore.getState();
const SHOWN_KEY = 'vorn-previous-version-shown';

const note = (version: string, date: string): ReleaseNote => ({
  version,
  date,
  title: `Title ${version}`,
  changes: [`First change of ${version}`, `Second change of ${version}`],
});
const NOTES = [
  note('0.4.0', '2027-04-01'),
  note('0.3.0', '2027-03-01'),
  note('0.2.0', '2027-02-01'),
  note('0.1.0', '2027-01-01'),
];

const heading = () => screen.getByRole('heading', { level: 3 }).textContent;

beforeEach(() => {
  useUpdateStore.setState(INITIAL_UPDATE_FIELDS);
});

describe('WhatsNewDialog', () => {
  function open(notes: readonly ReleaseNote[] = NOTES) {
    let dismissed = 0;
    const view = render(<WhatsNewDialog notes={notes} onDismiss={() => dismissed++} />);
    return { view, dismissed: () => dismissed };
  }

  it('shows the notes newer than the last shown, newest first, and records the newest at once', () => {
    localStorage.setItem(SHOWN_KEY, '0.1.0');
    open();
    expect(screen.getByRole('dialog', { name: "What's New in Vorn" })).toBeTruthy();
    expect(heading()).toBe('v0.4.0 — Title 0.4.0');
    expect(screen.getByText('2027-04-01')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'First change of 0.4.0',
      'Second change of 0.4.0',
    ]);
    expect(screen.getByText('1 of 3')).toBeTruthy();
    expect(localStorage.getItem(SHOWN_KEY)).toBe('0.4.0');
  });

  it('moves through every entry with the buttons and the arrow keys, stopping at both ends', () => {
    localStorage.setItem(SHOWN_KEY, '0.1.0');
    open();
    const previous = () => screen.getByRole('button', { name: 'Previous version' }) as HTMLButtonElement;
    const next = () => screen.getByRole('button', { name: 'Next version' }) as HTMLButtonElement;
    expect(previous().disabled).toBe(true);

    fireEvent.click(next());
    expect(heading()).toBe('v0.3.0 — Title 0.3.0');
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'ArrowRight' });
    expect(heading()).toBe('v0.2.0 — Title 0.2.0');
    expect(screen.getByText('3 of 3')).toBeTruthy();
    expect(next().disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'ArrowRight' });
    expect(heading()).toBe('v0.2.0 — Title 0.2.0');

    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'ArrowLeft' });
    expect(heading()).toBe('v0.3.0 — Title 0.3.0');
    fireEvent.click(previous());
    expect(heading()).toBe('v0.4.0 — Title 0.4.0');
    // The recorded marker did not shrink the selection while open.
    expect(screen.getByText('1 of 3')).toBeTruthy();
  });

  it('one new entry has no navigation row', () => {
    localStorage.setItem(SHOWN_KEY, '0.3.0');
    open();
    expect(heading()).toBe('v0.4.0 — Title 0.4.0');
    expect(screen.queryByRole('button', { name: 'Next version' })).toBeNull();
  });

  it.each([
    ['the newest note', '0.4.0'],
    ['a later version', '1.0.0'],
  ])('with %s already shown, it dismisses itself at once', (_case, shown) => {
    localStorage.setItem(SHOWN_KEY, shown);
    const { dismissed } = open();
    expect(dismissed()).toBe(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem(SHOWN_KEY)).toBe(shown);
  });

  it('without a marker every note is new', () => {
    open();
    expect(screen.getByText('1 of 4')).toBeTruthy();
  });
});

describe('UpdateNotices', () => {
  it('shows the rollback notice first and What is new after its dismissal', () => {
    act(() => {
      store().setRollbackInfo({ current_version: '0.1.6', previous_version: '0.1.5' });
      store().setShowWhatsNew(true);
    });
    render(<UpdateNotices />);
    expect(screen.getByRole('dialog', { name: 'Version Rolled Back' })).toBeTruthy();
    expect(
      screen.getByText("We noticed v0.1.6 wasn't working right, so we restored your previous version (v0.1.5)."),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    expect(store().rollbackInfo).toBeNull();
    expect(screen.getByRole('dialog', { name: "What's New in Vorn" })).toBeTruthy();
  });

  it.each([
    ['Got it', () => fireEvent.click(screen.getByRole('button', { name: 'Got it' }))],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })],
    ['the backdrop', () => fireEvent.click(screen.getByRole('dialog').parentElement as HTMLElement)],
  ])('%s dismisses What is new', (_way, dismiss) => {
    act(() => store().setShowWhatsNew(true));
    render(<UpdateNotices />);
    expect(screen.getByRole('dialog')).toBeTruthy();
    act(dismiss);
    expect(store().showWhatsNew).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('takes the focus to "Got it" and keeps Tab inside the notice', () => {
    act(() => store().setRollbackInfo({ current_version: '0.1.6', previous_version: '0.1.5' }));
    render(<UpdateNotices />);
    const gotIt = screen.getByRole('button', { name: 'Got it' });
    expect(document.activeElement).toBe(gotIt);
    fireEvent.keyDown(gotIt, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
  });
});
