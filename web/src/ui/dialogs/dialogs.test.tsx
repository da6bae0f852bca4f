import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resolveDialog, showConfirm, showPrompt, useDialogStore } from '../../stores/dialogStore';
import { DialogHost } from './DialogHost';
import { ErrorDialog } from './ErrorDialog';

afterEach(() => {
  cleanup();
  while (useDialogStore.getState().current) resolveDialog(null);
});

function ask<T>(question: () => Promise<T>): Promise<T> {
  let pending!: Promise<T>;
  act(() => {
    pending = question();
  });
  return pending;
}

describe('DialogHost', () => {
  it.each([
    ['the OK button', () => fireEvent.click(screen.getByRole('button', { name: 'Save' })), true],
    ['the Cancel button', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })), false],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' }), null],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' })), null],
    ['a backdrop click', () => fireEvent.click(screen.getByRole('dialog').parentElement!), null],
  ])('a confirmation answered by %s settles with %j', async (_, answerBy, expected) => {
    render(<DialogHost />);
    const answer = ask(() => showConfirm({ title: 'Close Vorn', message: 'Sure?', okLabel: 'Save' }));
    expect(screen.getByRole('dialog', { name: 'Close Vorn' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Save' }));
    act(answerBy);
    await expect(answer).resolves.toBe(expected);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['OK by default', undefined, 'Save'],
    ['Cancel when asked for', 'cancel' as const, 'Cancel'],
  ])('a confirmation starts with the focus on %s', (_, focused, button) => {
    render(<DialogHost />);
    void ask(() => showConfirm({ title: 'T', message: 'M', okLabel: 'Save', focused }));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: button }));
  });

  it('a click inside the panel does not dismiss', () => {
    render(<DialogHost />);
    void ask(() => showConfirm({ title: 'T', message: 'M' }));
    fireEvent.click(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('Escape is taken before any other listener sees it', () => {
    render(<DialogHost />);
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    void ask(() => showConfirm({ title: 'T', message: 'M' }));
    fireEvent.keyDown(screen.getByRole('button', { name: 'OK' }), { key: 'Escape' });
    window.removeEventListener('keydown', outer);
    expect(outer).not.toHaveBeenCalled();
    expect(useDialogStore.getState().current).toBeNull();
  });

  it('a prompt of blanks starts disabled, enables on typing and answers the untrimmed text', async () => {
    render(<DialogHost />);
    const answer = ask(() => showPrompt({ title: 'Name', message: 'Enter', defaultValue: '  ' }));
    const field = screen.getByRole('textbox') as HTMLInputElement;
    const ok = screen.getByRole('button', { name: 'OK' }) as HTMLButtonElement;
    expect(document.activeElement).toBe(field);
    expect(ok.disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(useDialogStore.getState().current).not.toBeNull();

    fireEvent.change(field, { target: { value: '  a' } });
    expect(ok.disabled).toBe(false);
    fireEvent.keyDown(field, { key: 'Enter' });
    await expect(answer).resolves.toBe('  a');
  });

  it('each prompt starts from its own default text, and Cancel gives null', async () => {
    render(<DialogHost />);
    const first = ask(() => showPrompt({ title: 'A', message: 'm', defaultValue: 'first' }));
    const second = ask(() => showPrompt({ title: 'B', message: 'm', defaultValue: 'second' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'edited' } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await expect(first).resolves.toBeNull();
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('second');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    await expect(second).resolves.toBe('second');
  });

  it('Tab wraps inside the panel', () => {
    render(<DialogHost />);
    void ask(() => showPrompt({ title: 'T', message: 'M', defaultValue: 'x' }));
    const ok = screen.getByRole('button', { name: 'OK' });
    ok.focus();
    fireEvent.keyDown(ok, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(ok);
  });

  it('Tab brings focus that is outside the panel back in (the focused part of the dialog went away)', () => {
    render(<DialogHost />);
    void ask(() => showPrompt({ title: 'T', message: 'M', defaultValue: 'x' }));
    for (const [shiftKey, name] of [
      [false, 'Close'],
      [true, 'OK'],
    ] as const) {
      (document.activeElement as HTMLElement | null)?.blur();
      fireEvent.keyDown(document.body, { key: 'Tab', shiftKey });
      expect(document.activeElement).toBe(screen.getByRole('button', { name }));
    }
  });

  it('shows line breaks of the message; the error dialog folds them into one paragraph', () => {
    render(<DialogHost />);
    void ask(() => showConfirm({ title: 'T', message: 'one\ntwo' }));
    expect(screen.getByText('one\ntwo', { normalizer: (text) => text }).className).toContain('whitespace-pre-line');
    cleanup();

    render(<ErrorDialog message={'one\ntwo'} onClose={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Error' })).toBeTruthy();
    expect(screen.getByText('one\ntwo', { normalizer: (text) => text }).className).not.toContain('whitespace-pre');
  });
});

describe('ErrorDialog', () => {
  it.each([
    ['OK', () => fireEvent.click(screen.getByRole('button', { name: 'OK' }))],
    ['Close', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the backdrop', () => fireEvent.click(screen.getByRole('dialog').parentElement!)],
  ])('%s calls onClose', (_, close) => {
    const onClose = vi.fn();
    render(<ErrorDialog title="Merge failed" message="conflict" onClose={onClose} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'OK' }));
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
