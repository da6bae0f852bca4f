import { beforeAll, describe, expect, it } from 'vitest';
import { createTerminal, type TerminalInstance } from './terminalInstance';
import { loadTerminalModules, type TerminalModules } from './terminalModules';

// The real xterm, not opened: a screen kept as text and parsed into a fresh terminal (as a frozen
// screen is built again) keeps every mode its program set, or is not kept as text at all.
let modules: TerminalModules;
beforeAll(async () => {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
  modules = await loadTerminalModules();
});

interface Core {
  buffer: { scrollTop: number; scrollBottom: number; x: number; y: number };
  coreService: { isCursorHidden: boolean; decPrivateModes: { cursorStyle?: string; cursorBlink?: boolean } };
  coreMouseService: { activeEncoding: string; activeProtocol: string };
}
function open(): { terminal: TerminalInstance; core: () => Core; modes: () => object; title: () => string } {
  let captured: { _core: Core; modes: object } | null = null;
  const Spy = class extends modules.Terminal {
    constructor(...args: ConstructorParameters<typeof modules.Terminal>) {
      super(...args);
      captured = this as unknown as { _core: Core; modes: object };
    }
  };
  const terminal = createTerminal({ ...modules, Terminal: Spy }, { serializable: true, cols: 40, rows: 10 });
  let title = '';
  (captured as unknown as { onTitleChange(listener: (text: string) => void): void }).onTitleChange((text) => {
    title = text;
  });
  return { terminal, core: () => captured!._core, modes: () => ({ ...captured!.modes }), title: () => title };
}

function state(view: ReturnType<typeof open>) {
  const { buffer, coreService, coreMouseService } = view.core();
  return {
    region: [buffer.scrollTop, buffer.scrollBottom],
    cursor: [buffer.x, buffer.y],
    cursorHidden: coreService.isCursorHidden,
    cursorShape: [coreService.decPrivateModes.cursorStyle, coreService.decPrivateModes.cursorBlink],
    mouse: [coreMouseService.activeProtocol, coreMouseService.activeEncoding],
    modes: view.modes(),
    title: view.title(),
  };
}

describe('a screen kept as text', () => {
  it.each([
    ['a scroll region (header and footer stay)', '\x1b[2;9r\x1b[5;3H'],
    ['a scroll region in origin mode', '\x1b[3;8r\x1b[?6h\x1b[2;4H'],
    ['mouse tracking with SGR reports', '\x1b[?1002h\x1b[?1006h'],
    ['any-motion mouse tracking with default reports', '\x1b[?1003h'],
    ['cursor keys, keypad and bracketed paste', '\x1b[?1h\x1b=\x1b[?2004h'],
    ['a hidden cursor', '\x1b[?25l'],
    ['a steady underline cursor', '\x1b[4 q'],
    ['a blinking block cursor', '\x1b[1 q'],
    ['insert mode, no auto-wrap', '\x1b[4h\x1b[?7l'],
    ['a title', '\x1b]0;vim: notes.txt\x07'],
    [
      'all of them on the alternate screen',
      '\x1b[?1049h\x1b[2;9r\x1b[?1000h\x1b[?1006h\x1b[?25l\x1b[6 q\x1b]0;mc\x07\x1b[4;2H',
    ],
  ])('keeps %s', (_, program) => {
    const before = open();
    const after = open();
    try {
      before.terminal.fill(`one\r\ntwo\r\n${program}x`);
      const extra = before.terminal.stateBeyondText();
      expect(extra).not.toBeNull();
      after.terminal.fill(before.terminal.serialize() + extra);
      expect(state(after)).toEqual(state(before));
    } finally {
      before.terminal.dispose();
      after.terminal.dispose();
    }
  });

  it.each([
    ['DEC line drawing in G0', '\x1b(0'],
    ['a set designated to G1 and shifted in', '\x1b)0\x0e'],
  ])('is not taken with %s (the terminal stays live)', (_, program) => {
    const view = open();
    try {
      view.terminal.fill(program);
      expect(view.terminal.stateBeyondText()).toBeNull();
    } finally {
      view.terminal.dispose();
    }
  });
});
