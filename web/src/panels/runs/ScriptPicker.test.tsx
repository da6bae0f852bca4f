import { useState } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ScriptPicker, scriptPickerLabel } from './ScriptPicker';

const SCRIPTS = [
  { name: 'dev', command: 'npm run dev' },
  { name: 'build', command: 'npm run build' },
  { name: 'test', command: 'npm run test' },
];

afterEach(cleanup);

function Harness({ initial = 'npm run dev', disabled = false, scripts = SCRIPTS }) {
  const [command, setCommand] = useState(initial);
  return (
    <>
      <ScriptPicker scripts={scripts} selectedCommand={command} onChange={setCommand} disabled={disabled} />
      <output data-testid="chosen">{command}</output>
    </>
  );
}

const trigger = () => screen.getByRole('button', { expanded: false }) as HTMLButtonElement;
const chosen = () => screen.getByTestId('chosen').textContent;
const highlighted = () => document.querySelector('[role="option"][data-highlighted]')?.textContent;
const open = () => fireEvent.click(screen.getByRole('button'));
const key = (target: Element, name: string) => act(() => void fireEvent.keyDown(target, { key: name }));

describe('ScriptPicker', () => {
  it.each([
    ['', 'Select script'],
    ['npm run build', 'build'],
    ['python3 serve.py', 'python3 serve.py'],
  ])('labels %j as %s', (command, label) => {
    expect(scriptPickerLabel(SCRIPTS, command)).toBe(label);
  });

  it('moves with the list keys, wraps around and chooses with Enter', () => {
    render(<Harness />);
    open();
    const list = screen.getByRole('listbox');
    expect(document.activeElement).toBe(list);
    expect(highlighted()).toContain('dev');
    key(list, 'ArrowUp');
    expect(highlighted()).toContain('test');
    key(list, 'ArrowDown');
    expect(highlighted()).toContain('dev');
    key(list, 'End');
    key(list, 'ArrowDown');
    key(list, 'ArrowDown');
    expect(highlighted()).toContain('build');
    key(list, 'Enter');
    expect(chosen()).toBe('npm run build');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(trigger().textContent).toBe('build');
  });

  it('chooses with Space, closes with Escape and chooses by click', () => {
    render(<Harness />);
    open();
    key(screen.getByRole('listbox'), 'Home');
    key(screen.getByRole('listbox'), 'Escape');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(chosen()).toBe('npm run dev');
    open();
    key(screen.getByRole('listbox'), 'ArrowDown');
    key(screen.getByRole('listbox'), ' ');
    expect(chosen()).toBe('npm run build');
    open();
    fireEvent.click(screen.getByText('test'));
    expect(chosen()).toBe('npm run test');
  });

  it('takes a trimmed custom command with Enter, ignores a blank one and closes on Escape', () => {
    render(<Harness />);
    open();
    const field = screen.getByPlaceholderText('Custom command...');
    fireEvent.change(field, { target: { value: '   ' } });
    key(field, 'Enter');
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.change(field, { target: { value: '  make serve  ' } });
    key(field, 'Enter');
    expect(chosen()).toBe('make serve');
    expect(trigger().textContent).toBe('make serve');
    open();
    key(screen.getByPlaceholderText('Custom command...'), 'Escape');
    expect(screen.queryByPlaceholderText('Custom command...')).toBeNull();
  });

  it('offers only the field without scripts, and does not open while disabled', () => {
    const { unmount } = render(<Harness initial="" scripts={[]} />);
    expect(trigger().textContent).toBe('Select script');
    open();
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Custom command...'));
    unmount();
    render(<Harness disabled />);
    open();
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});
