import { describe, expect, it } from 'vitest';
import { compareVersions, notesNewerThan, RELEASE_NOTES, type ReleaseNote } from './releaseNotes';

describe('compareVersions', () => {
  it.each([
    ['0.1.10', '0.1.9', 1],
    ['0.1.9', '0.1.10', -1],
    ['1.0.0', '0.99.99', 1],
    ['0.2.0', '0.2.0', 0],
    ['0.2', '0.2.0', 0],
    ['1', '0.9.9', 1],
    ['0.1.5.7', '0.1.5', 0],
    ['0.1.5', '0.0.0', 1],
  ])('%s against %s has the sign %i', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b) ?? Number.NaN)).toBe(sign);
  });

  it.each([
    ['0.1.x', '0.1.0'],
    ['0.1.0', ''],
    ['v0.1.0', '0.0.0'],
    ['0..1', '0.0.0'],
  ])('%j against %j cannot be compared', (a, b) => {
    expect(compareVersions(a, b)).toBeNull();
  });
});

describe('notesNewerThan', () => {
  const note = (version: string): ReleaseNote => ({ version, date: '2027-01-01', title: version, changes: ['a', 'b'] });

  it('keeps the newer notes in their order and leaves out notes that cannot be compared', () => {
    const notes = [note('0.3.0'), note('0.2.x'), note('0.2.0'), note('0.1.10'), note('0.1.9')];
    expect(notesNewerThan('0.1.9', notes).map((entry) => entry.version)).toEqual(['0.3.0', '0.2.0', '0.1.10']);
    expect(notesNewerThan('0.3.0', notes)).toEqual([]);
  });
});

describe('RELEASE_NOTES', () => {
  it('holds well-formed entries, newest first', () => {
    expect(RELEASE_NOTES.length).toBeGreaterThan(0);
    for (const entry of RELEASE_NOTES) {
      expect(entry.version).toMatch(/^\d+\.\d+\.\d+$/);
      expect(entry.date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
      expect(entry.title.trim()).not.toBe('');
      expect(entry.changes.length).toBeGreaterThanOrEqual(2);
      expect(entry.changes.length).toBeLessThanOrEqual(7);
    }
    for (let index = 1; index < RELEASE_NOTES.length; index++) {
      expect(compareVersions(RELEASE_NOTES[index - 1].version, RELEASE_NOTES[index].version)).toBeGreaterThan(0);
    }
  });

  it('has an entry for the version being built', async () => {
    const { version } = (await import('../../package.json')).default as { version: string };
    expect(RELEASE_NOTES[0].version).toBe(version);
  });
});
