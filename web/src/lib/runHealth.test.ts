import { describe, expect, it } from 'vitest';
import { formatRunHealth, isRunActive, runHealthTone } from './runHealth';

describe('run health', () => {
  it.each([
    ['Starting', 'Starting', 'working', true],
    ['Running', 'Running', 'success', true],
    ['Stopped', 'Stopped', 'idle', false],
    ['Failed', 'Failed', 'error', false],
    [{ Crashed: 1 }, 'Crashed (exit 1)', 'error', false],
    [{ Crashed: -15 }, 'Crashed (exit -15)', 'error', false],
    [null, 'Unknown', 'idle', false],
    [42, 'Unknown', 'idle', false],
    [{ Other: 1 }, 'Unknown', 'idle', false],
  ])('%j reads "%s", dot %s, active %s', (health, text, tone, active) => {
    expect(formatRunHealth(health)).toBe(text);
    expect(runHealthTone(health)).toBe(tone);
    expect(isRunActive(health)).toBe(active);
  });
});
