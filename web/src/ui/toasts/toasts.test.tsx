import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast, useToastStore } from '../../stores/toastStore';
import { agentShortName, GeneratingIndicator } from './GeneratingIndicator';
import { Toaster } from './Toaster';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useToastStore.setState({ toasts: [] });
});

function shownMessages(): string[] {
  return screen.queryAllByRole('status').map((element) => element.textContent ?? '');
}

describe('toast store', () => {
  it('gives ever-growing ids and defaults to an info toast of 3,000 ms', () => {
    showToast('first');
    showToast('second', 'error', 500);
    const [first, second] = useToastStore.getState().toasts;
    expect(first).toMatchObject({ message: 'first', variant: 'info', duration: 3000 });
    expect(second).toMatchObject({ message: 'second', variant: 'error', duration: 500 });
    expect(second.id).toBeGreaterThan(first.id);

    useToastStore.getState().removeToast(first.id);
    showToast('third');
    const ids = useToastStore.getState().toasts.map((toast) => toast.id);
    expect(ids[1]).toBeGreaterThan(second.id);
  });

  it('removing an unknown id changes nothing', () => {
    showToast('kept');
    const before = useToastStore.getState().toasts;
    useToastStore.getState().removeToast(12345);
    expect(useToastStore.getState().toasts).toBe(before);
  });
});

describe('Toaster', () => {
  it('stacks toasts oldest first; each leaves after its own duration and goes 100 ms later', () => {
    const { container } = render(<Toaster />);
    expect(container.innerHTML).toBe('');

    act(() => showToast('older'));
    act(() => vi.advanceTimersByTime(1000));
    act(() => showToast('newer', 'error'));
    expect(shownMessages()).toEqual(['older', 'newer']);

    act(() => vi.advanceTimersByTime(1999));
    expect(screen.getByText('older').dataset.leaving).toBeUndefined();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('older').dataset.leaving).toBe('true');
    act(() => vi.advanceTimersByTime(99));
    expect(shownMessages()).toEqual(['older', 'newer']);
    act(() => vi.advanceTimersByTime(1));
    expect(shownMessages()).toEqual(['newer']);

    // The newer toast started at 1,000 ms, so it leaves at 4,000 ms and is gone at 4,100 ms.
    act(() => vi.advanceTimersByTime(899));
    expect(screen.getByText('newer').dataset.leaving).toBeUndefined();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('newer').dataset.leaving).toBe('true');
    act(() => vi.advanceTimersByTime(100));
    expect(container.innerHTML).toBe('');
  });

  it('a toast of duration 0 starts leaving at once', () => {
    render(<Toaster />);
    act(() => showToast('quick', 'info', 0));
    act(() => vi.advanceTimersByTime(0));
    expect(screen.getByText('quick').dataset.leaving).toBe('true');
    act(() => vi.advanceTimersByTime(100));
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});

describe('GeneratingIndicator', () => {
  it.each([
    ['ClaudeCode', 'Claude'],
    ['Codex', 'Codex'],
    [undefined, 'AI'],
    ['Gemini', 'AI'],
  ])('names %s as %s', (agentType, expected) => {
    expect(agentShortName(agentType)).toBe(expected);
  });

  it('shows the generating line and lets the user write their own', () => {
    const onSkip = vi.fn();
    render(<GeneratingIndicator onSkip={onSkip} />);
    expect(screen.getByText('AI is generating...')).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Loading' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Write your own' }));
    expect(onSkip).toHaveBeenCalledTimes(1);
  });
});
