import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Select } from './Select';
import type { SelectOption } from './types';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const agentTypes: SelectOption[] = [
  { value: 'none', label: 'Nobody', disabled: true },
  { value: 'ClaudeCode', label: 'Claude Code' },
  { value: 'Codex', label: 'Codex' },
];

function Harness({
  initial,
  onChange,
  searchable,
}: {
  initial: string;
  onChange?: (value: string) => void;
  searchable?: boolean;
}) {
  const [value, setValue] = useState(initial);
  return (
    <Select
      options={agentTypes}
      value={value}
      searchable={searchable}
      onChange={(next) => {
        onChange?.(next);
        setValue(next);
      }}
    />
  );
}

function highlighted(): string | undefined {
  return screen
    .queryAllByRole('option')
    .find((option) => option.dataset.highlighted === 'true')
    ?.textContent?.replace('✓', '');
}

describe('Select', () => {
  it('shows the placeholder for an unknown value and highlights the first enabled option', () => {
    render(<Harness initial="gone" />);
    const trigger = screen.getByRole('button');
    expect(trigger.textContent).toBe('Select...');
    fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('listbox'));
    expect(highlighted()).toBe('Claude Code');
  });

  it('keys skip disabled options, Enter chooses and the focus returns to the trigger', () => {
    const onChange = vi.fn();
    render(<Harness initial="Codex" onChange={onChange} />);
    const trigger = screen.getByRole('button');
    fireEvent.click(trigger);
    expect(highlighted()).toBe('Codex');
    const list = screen.getByRole('listbox');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(highlighted()).toBe('Claude Code');
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('ClaudeCode');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(trigger.textContent).toBe('Claude Code');
    expect(document.activeElement).toBe(trigger);
  });

  it('choosing the current value still reports it; a disabled option cannot be chosen', () => {
    const onChange = vi.fn();
    render(<Harness initial="Codex" onChange={onChange} />);
    fireEvent.click(screen.getByRole('button'));
    fireEvent.click(screen.getByText('Nobody'));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('option', { name: /Codex/ }));
    expect(onChange).toHaveBeenCalledWith('Codex');
  });

  it('type-ahead picks options by their labels', () => {
    render(<Harness initial="Codex" />);
    fireEvent.click(screen.getByRole('button'));
    const list = screen.getByRole('listbox');
    for (const character of ['c', 'l']) fireEvent.keyDown(list, { key: character });
    expect(highlighted()).toBe('Claude Code');
  });

  it('a searchable list filters, says "No matches" and takes typed characters into the field', () => {
    render(<Harness initial="Codex" searchable />);
    fireEvent.click(screen.getByRole('button'));
    act(() => vi.advanceTimersByTime(20));
    const field = screen.getByPlaceholderText('Filter...') as HTMLInputElement;

    fireEvent.keyDown(screen.getByRole('listbox'), { key: 'c' });
    expect(field.value).toBe('c');
    expect(document.activeElement).toBe(field);

    fireEvent.change(field, { target: { value: 'DEX' } });
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual(['✓Codex']);
    expect(highlighted()).toBe('Codex');

    fireEvent.change(field, { target: { value: 'zzz' } });
    expect(screen.getByText('No matches')).toBeTruthy();
    expect(highlighted()).toBeUndefined();

    fireEvent.change(field, { target: { value: 'claude' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByRole('button').textContent).toBe('Claude Code');
  });

  it('closes on Escape, on a press outside and on a resize; the trigger toggles it', () => {
    render(<Harness initial="Codex" />);
    const trigger = screen.getByRole('button');
    fireEvent.click(trigger);
    fireEvent.keyDown(screen.getByRole('listbox'), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.click(trigger);
    act(() => vi.advanceTimersByTime(0));
    fireEvent.mouseDown(trigger);
    fireEvent.click(trigger);
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.click(trigger);
    act(() => vi.advanceTimersByTime(0));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.click(trigger);
    fireEvent(window, new Event('resize'));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('a disabled select does not open', () => {
    render(<Select options={agentTypes} value="Codex" onChange={() => {}} disabled />);
    fireEvent.click(screen.getByRole('button'));
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});
