import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAgentStore } from '../../stores/agentStore';
import { pasteFromClipboard } from './clipboardInput';

const DENIED = 'Paste failed — clipboard access denied';

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

/** A desktop layer whose clipboard answers as given; every call is recorded. */
function installDesktop(answers: Record<string, Answer>): Array<[string, Record<string, unknown>]> {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const all: Record<string, Answer> = {
    write_pty: () => Promise.resolve(null),
    save_clipboard_image: () => Promise.resolve('/tmp/vorn-pasted.png'),
    ...answers,
  };
  window.__VORN__ = {
    invoke: (command: string, args: object) => {
      calls.push([command, args as Record<string, unknown>]);
      const answer = all[command];
      return answer ? answer(args as Record<string, unknown>) : Promise.reject(`Command ${command} not found`);
    },
    listen: () => Promise.resolve(() => undefined),
  };
  return calls;
}

const status = () => useAgentStore.getState().statusMessage;

beforeEach(() => {
  useAgentStore.getState().setStatusMessage(null);
});
afterEach(() => {
  delete window.__VORN__;
  vi.unstubAllGlobals();
});

describe('Paste from the context menu in the desktop window', () => {
  const text =
    (value: string | null): Answer =>
    () =>
      Promise.resolve(value);
  const refused: Answer = () => Promise.reject('Command plugin:clipboard-manager|read_text not allowed by ACL');
  // [case, read_image answer, read_text answer, what the terminal's paste gets, status message]
  const cases: Array<[string, Answer, Answer, string[], string | null]> = [
    [
      "text goes through the terminal's own paste, never written raw",
      text(null),
      text('ls -la\nrm x\n'),
      ['ls -la\nrm x\n'],
      null,
    ],
    ['an empty clipboard pastes nothing', text(null), text(null), [], null],
    ['empty text pastes nothing', text(null), text(''), [], null],
    ['a refused read is reported', text(null), refused, [], DENIED],
    ['a refused image read is reported', refused, text('x'), [], DENIED],
  ];

  it.each(cases)('%s', async (_, image, textAnswer, pasted, message) => {
    const calls = installDesktop({
      'plugin:clipboard-manager|read_image': image,
      'plugin:clipboard-manager|read_text': textAnswer,
    });
    const paste = vi.fn();
    await pasteFromClipboard('a', paste);
    expect(calls.filter(([command]) => !command.startsWith('plugin:'))).toEqual([]);
    expect(paste.mock.calls.map(([pastedText]) => pastedText)).toEqual(pasted);
    expect(status()).toBe(message);
  });

  it('pastes an image as a saved file whose quoted path is typed, without reading the text', async () => {
    const calls = installDesktop({
      // The PNG signature's first four bytes.
      'plugin:clipboard-manager|read_image': () => Promise.resolve('iVBORw=='),
      'plugin:clipboard-manager|read_text': () => Promise.resolve('not this'),
    });
    const paste = vi.fn();
    await pasteFromClipboard('a', paste);
    expect(paste).not.toHaveBeenCalled();
    expect(calls.map(([command]) => command)).toEqual([
      'plugin:clipboard-manager|read_image',
      'save_clipboard_image',
      'write_pty',
    ]);
    expect(calls[1][1]).toEqual({ data: [137, 80, 78, 71] });
    expect(calls[2][1]).toEqual({ agentId: 'a', data: "'/tmp/vorn-pasted.png'" });
    expect(useAgentStore.getState().agentTempFiles.a).toEqual(['/tmp/vorn-pasted.png']);
  });
});

describe('Paste from the context menu in a plain browser', () => {
  it("reads the web view's clipboard and reports a refusal", async () => {
    const { memoryTransport } = await import('../../bridge/transport');
    memoryTransport.answer('write_pty', () => null);
    // jsdom's Blob has no text(); the item's part is read through it alone.
    const item = { types: ['text/plain'], getType: () => Promise.resolve({ text: () => Promise.resolve('echo hi') }) };
    vi.stubGlobal('navigator', { clipboard: { read: () => Promise.resolve([item]) } });
    const paste = vi.fn();
    await pasteFromClipboard('a', paste);
    expect(paste).toHaveBeenCalledWith('echo hi');
    expect(memoryTransport.callsOf('write_pty')).toEqual([]);

    vi.stubGlobal('navigator', {
      clipboard: { read: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) },
    });
    await pasteFromClipboard('a', paste);
    expect(status()).toBe(DENIED);
  });
});
