// The conversation terminal is a terminal its programs can trust, in the real window: a program
// starts at the terminal's size in a terminal with UTF-8 input, every key reaches it as the bytes
// a terminal sends (those of the frame's shortcuts excepted), pastes arrive as pastes, characters
// take the columns programs lay them out in, and a full-screen program's screen survives a switch
// to another agent while it prints. The programs are the fake agent's modes (tests/support/
// fake_agent.py): "keys" records every byte it reads, "widths" measures with cursor-position
// reports, "altscreen" draws a header, a footer and a scrolling middle. Screenshots go to
// tests/e2e/artifacts/terminal-*.png.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gitIdentity, makeRepository } from './lib/git.mjs';
import { holdClipboard, isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const { ALT, ARROW_LEFT, ARROW_UP, BACKSPACE, CONTROL, DELETE, ENTER, ESCAPE, F1, F5, F10, PAGE_UP, SHIFT, TAB } = KEY;
const CHAT = '.dv-groupview:has(.dv-tab[data-panel-type="chat"])';

describe('the conversation terminal', () => {
  const folders = isolatedFolders('terminal');
  const file = (name) => path.join(folders.root, name);
  const env = {
    PATH: `${fakeBin}:${process.env.PATH}`,
    FAKE_AGENT_MODE_FILE: file('mode'),
    FAKE_AGENT_RECORD: file('record.json'),
    FAKE_AGENT_KEYS: file('keys.bin'),
    FAKE_AGENT_BRACKETED: file('bracketed'),
    FAKE_AGENT_WIDTHS: file('widths.json'),
    FAKE_AGENT_SCREEN: file('screen.json'),
    // Titles are asked for with the first submitted line; the one-shot run answers at once.
    FAKE_AGENT_ONESHOT_REPLY: 'Title',
  };
  let app;
  const agents = {};

  /** The rows the conversation terminal shows, as text without trailing blanks. */
  const screenRows = () =>
    app.exec(`return [...document.querySelectorAll(arguments[0])].map((row) => row.textContent.replace(/\\s+$/, ''));`,
      `${CHAT} .xterm-rows > div`);
  const screenHas = async (text) => (await screenRows()).some((row) => row.includes(text));
  const waitForScreen = (text) => waitFor(() => screenHas(text), { timeout: slow, what: `"${text}" on the screen` });
  const terminalFocused = () =>
    app.exec(`return document.activeElement?.closest(arguments[0] + ' .xterm') != null;`, CHAT);
  const focusTerminal = async () => {
    if (await terminalFocused()) return;
    await app.click(`${CHAT} .xterm-screen`);
    await waitFor(terminalFocused, { timeout: slow, what: 'the conversation terminal\'s focus' });
  };
  const selected = () => app.exec(`return document.querySelector('[data-agent-id][aria-current="true"]')?.dataset.agentId ?? null;`);

  /** Starts an agent of the fake program's mode as a user does (Ctrl+Shift+N) and waits for its marker. */
  const spawnAgent = async (name, mode, marker) => {
    fs.writeFileSync(file('mode'), mode);
    const before = await app.exec(`return [...document.querySelectorAll('[data-agent-id]')].map((row) => row.dataset.agentId);`);
    await app.keys(CONTROL, SHIFT, 'n');
    const id = await waitFor(
      () => app.exec(`return [...document.querySelectorAll('[data-agent-id]')].map((row) => row.dataset.agentId)
        .find((id) => !arguments[0].includes(id)) ?? null;`, before),
      { timeout: slow, what: `the ${name} agent's row` },
    );
    await waitFor(async () => (await selected()) === id, { timeout: slow, what: `the ${name} agent selected` });
    await waitForScreen(marker);
    agents[name] = id;
    return id;
  };
  const select = async (id) => {
    await app.click(`[data-agent-id="${id}"]`);
    await waitFor(() => app.exec('return window.__xterm_terminals?.[arguments[0]] !== undefined;', id), {
      timeout: slow,
      what: `${id}'s terminal`,
    });
  };

  const keysRead = () => (fs.existsSync(env.FAKE_AGENT_KEYS) ? fs.readFileSync(env.FAKE_AGENT_KEYS) : Buffer.alloc(0));
  /** Does what `act` does and answers the bytes the program read meanwhile, once there are `count`. */
  const bytesOf = async (act, count, what) => {
    const start = keysRead().length;
    await act();
    await waitFor(() => keysRead().length >= start + count, { timeout: slow, what });
    return keysRead().subarray(start).toString('latin1');
  };
  const setBracketed = async (on) => {
    fs.writeFileSync(env.FAKE_AGENT_BRACKETED, on ? 'on' : 'off');
    // The program prints the mode it switched to; the last one printed is the mode it is in.
    const wanted = on ? 'BRACKETED-ON' : 'BRACKETED-OFF';
    await waitFor(async () => (await screenRows()).findLast((row) => row.includes('BRACKETED-'))?.includes(wanted) === true,
      { timeout: slow, what: `"${wanted}" last on the screen` });
  };

  before(async () => {
    app = await launchApp({ name: 'terminal', folders, env });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test('a program starts at the terminal\'s size, told it is xterm, with UTF-8 line editing', { timeout: slow * 3 }, async () => {
    const id = await spawnAgent('echo', 'echo', 'READY');
    const size = await app.exec('const t = window.__xterm_terminals[arguments[0]]; return [t.cols, t.rows];', id);
    const record = JSON.parse(fs.readFileSync(env.FAKE_AGENT_RECORD, 'utf8'));
    // Its first look at its terminal already saw the size the page shows it at.
    assert.deepEqual([record.cols, record.rows], size);
    assert.ok(size[0] > 80 && size[1] > 24, `the window's conversation is larger than 80 x 24: ${size}`);
    assert.equal(record.TERM, 'xterm-256color');
    assert.equal(record.COLORTERM, 'truecolor');

    await focusTerminal();
    await app.type('stty');
    await app.keys(ENTER);
    await waitForScreen('STTY-DONE');
    const shown = (await screenRows()).join(' ');
    assert.match(shown, /(^|\s)iutf8(\s|$)/, shown);
    assert.match(shown, /(^|\s)icrnl(\s|$)/);
    assert.match(shown, /(^|\s)onlcr(\s|$)/);
    assert.match(shown, /erase = \^\?/);

    // Backspace over a two-byte and a three-byte character erases each whole.
    await app.type('ab\u00e9');
    await app.keys(BACKSPACE);
    await app.type('\u6f22');
    await app.keys(BACKSPACE);
    await app.type('c');
    await app.keys(ENTER);
    await waitForScreen('got:abc');
    await app.screenshot('terminal-stty');
  });

  test('each key reaches the program as the bytes a terminal sends; the frame keeps only its own shortcuts', { timeout: slow * 4 }, async () => {
    const id = await spawnAgent('keys', 'keys', 'KEYS-READY');
    // The echo agent answered its task and waits, unread: Agents > Next Unread and Previous Unread
    // (Ctrl+] and Ctrl+[) are active now.
    await waitFor(() => app.exec(`return document.querySelector(arguments[0]) !== null;`,
      `[data-agent-id="${agents.echo}"] [aria-label="Needs attention"]`), { timeout: slow, what: 'the echo agent unread' });
    await focusTerminal();
    // [keys pressed together, the bytes the program reads]; the same as tmux sends for these keys.
    const table = [
      [['a'], 'a'],
      [[ENTER], '\r'],
      [[BACKSPACE], '\x7f'],
      [[TAB], '\t'],
      [[SHIFT, TAB], '\x1b[Z'],
      [[ESCAPE], '\x1b'],
      // Ctrl+[ is Escape and Ctrl+] a character of its own, also while an agent is unread.
      [[CONTROL, '['], '\x1b'],
      [[CONTROL, ']'], '\x1d'],
      [[CONTROL, 'c'], '\x03'],
      [[CONTROL, 'a'], '\x01'],
      [[ALT, 'b'], '\x1bb'],
      [[ALT, '.'], '\x1b.'],
      [[ARROW_UP], '\x1b[A'],
      [[SHIFT, ARROW_UP], '\x1b[1;2A'],
      [[CONTROL, ARROW_LEFT], '\x1b[1;5D'],
      [[DELETE], '\x1b[3~'],
      [[PAGE_UP], '\x1b[5~'],
      [[F1], '\x1bOP'],
      [[F5], '\x1b[15~'],
      // Shift+Enter is a line feed, for a message of several lines.
      [[SHIFT, ENTER], '\n'],
      [['\u00e9'], '\u00c3\u00a9'],
    ];
    const start = keysRead().length;
    for (const [keys, expected] of table) {
      const read = await bytesOf(() => app.keys(...keys), expected.length, `the bytes of ${JSON.stringify(keys)}`);
      assert.equal(read, expected, `keys ${JSON.stringify(keys)}`);
    }
    // Nothing else came with them.
    assert.equal(keysRead().subarray(start).toString('latin1'), table.map(([, bytes]) => bytes).join(''));

    // Alt alone belongs to the program (which reads nothing for it): no menu opens.
    const openMenu = () => app.exec(`return document.querySelector('[role="menubar"] [aria-expanded="true"]')?.textContent ?? null;`);
    await app.keys(ALT);
    await app.keys('z');
    await waitFor(() => keysRead().subarray(start).toString('latin1').endsWith('z'), { what: 'the z after Alt' });
    assert.equal(await openMenu(), null);
    assert.ok(await terminalFocused());
    // F10 opens the menu bar from the terminal; the program reads nothing of it.
    const before = keysRead().length;
    await app.keys(F10);
    await waitFor(async () => (await openMenu()) === 'File', { what: 'File opened by F10' });
    await app.screenshot('terminal-f10-menu');
    await app.keys(ESCAPE);
    await waitFor(async () => (await openMenu()) === null, { what: 'the menu to close' });
    // The frame's own shortcuts act over the terminal: Ctrl+K opens the palette.
    await focusTerminal();
    await app.keys(CONTROL, 'k');
    await waitFor(() => app.exec(`return document.querySelector('[aria-label="Command palette"]') !== null;`), { what: 'the palette' });
    await app.keys(ESCAPE);
    await waitFor(() => app.exec(`return document.querySelector('[aria-label="Command palette"]') === null;`), { what: 'the palette to close' });
    assert.equal(keysRead().length, before);

    // The echo agent asked for a task and answered it: it is unread. Outside a terminal Ctrl+]
    // is Agents > Next Unread and selects it.
    await waitFor(async () => {
      await app.exec('document.activeElement?.blur();');
      await app.keys(CONTROL, ']');
      return (await selected()) === agents.echo;
    }, { timeout: slow, interval: 500, what: 'Ctrl+] outside the terminal to select the unread agent' });
    assert.equal(keysRead().length, before);
    await select(id);
  });

  test('real key events: typed text reaches the program once each, in order, and the control chords send their characters', { timeout: slow * 4 }, async () => {
    await select(agents.keys);
    await focusTerminal();
    await setBracketed(false);
    await focusTerminal();
    // [xdotool's arguments, the text the program reads]: emoji after non-ASCII text (which the
    // input box used to send again), a dead key's composition, and the chords xterm had no bytes for.
    const table = [
      [['type', '--', 'H \u00fc \u20ac \u00b0 \u2014 \u00df \u2192 \u2026 \u00ab \u03a9 \u0159 \u4e2d \ud55c \u2713 \u2605 \u263a \u2764'], null],
      [['type', '--', '\u{1f600}'], null],
      [['type', '--', 'Fix the README \u00fc'], null],
      [['type', '--', ' \u{1f389}'], null],
      [['type', '--', 'abc \u{1f389} def'], null],
      [['type', '--', '\u2705\u{1f680}'], null],
      [['key', 'dead_acute', 'e'], '\u00e9'],
      // As tmux sends them: Ctrl+^ (Ctrl+Shift+6), Ctrl+/ and the null character (Ctrl+Space;
      // Ctrl+Shift+2 is the frame's Source Control).
      [['key', 'ctrl+shift+6'], '\x1e'],
      [['key', 'ctrl+slash'], '\x1f'],
      [['key', 'ctrl+space'], '\x00'],
    ];
    // Every character on a key of its own first, as a keyboard layout holds them; the page takes
    // the new keyboard map a moment later: a bound key is typed until it arrives, then a plain one
    // after which nothing of it is left to come.
    const symbols = new Set(['dead_acute', '\u00a4']);
    for (const [args, text] of table) if (text === null) for (const character of args[args.length - 1]) symbols.add(character);
    app.bindKeys(...symbols);
    await waitFor(() => {
      app.xdotool('type', '--', '\u00a4');
      return keysRead().includes(Buffer.from('\u00a4', 'utf8'));
    }, { timeout: slow, interval: 1000, what: 'a bound key to arrive' });
    app.xdotool('type', '--', 'z');
    await waitFor(() => keysRead().toString('latin1').endsWith('z'), { what: 'the key after the bound one' });
    const start = keysRead().length;
    for (const [args, text] of table) {
      const expected = Buffer.from(text ?? args[args.length - 1], 'utf8').toString('latin1');
      const read = await bytesOf(() => app.xdotool(...args), expected.length, `the bytes of ${JSON.stringify(args)}`);
      assert.equal(read, expected, `xdotool ${JSON.stringify(args)}`);
    }
    // Nothing came twice or late.
    await focusTerminal();
    await bytesOf(() => app.xdotool('type', '--', 'z'), 1, 'the last key');
    const all = table.map(([args, text]) => Buffer.from(text ?? args[args.length - 1], 'utf8').toString('latin1')).join('');
    assert.equal(keysRead().subarray(start).toString('latin1'), `${all}z`);
    await app.screenshot('terminal-real-keys');

    // Ctrl+Shift+2 is the frame's View › Source Control, also from inside a terminal: the keyboard
    // goes there and the program reads nothing of it (an agent in a repository has that panel).
    const repository = path.join(folders.root, 'work', 'repo');
    makeRepository(repository, { ...folders.env, ...gitIdentity });
    const spawned = await app.invoke('spawn_agent', { workspace: repository, instruction: '', name: 'Repository Agent', agentType: 'ClaudeCode' });
    assert.equal(spawned.ok, true, String(spawned.value));
    await waitFor(() => app.exec('return document.querySelector(arguments[0]) !== null;', `[data-agent-id="${spawned.value.id}"]`),
      { timeout: slow, what: 'the repository agent\'s row' });
    await select(spawned.value.id);
    await waitForScreen('KEYS-READY');
    await focusTerminal();
    const before = keysRead().length;
    app.xdotool('key', 'ctrl+shift+2');
    await waitFor(() => app.focused('[data-testid="source-control"] [role="tab"]'), { timeout: slow, what: 'the keyboard in source control' });
    await app.screenshot('terminal-real-keys-source-control');
    await focusTerminal();
    await bytesOf(() => app.xdotool('type', '--', 'z'), 1, 'the key after Ctrl+Shift+2');
    assert.equal(keysRead().subarray(before).toString('latin1'), 'z');
  });

  test('a bracketed paste cannot end its own bracket', { timeout: slow * 2 }, async () => {
    await select(agents.keys);
    await setBracketed(true);
    await focusTerminal();
    const owner = await holdClipboard('UTF8_STRING', 'echo one\x1b[201~\necho two');
    try {
      const expected = '\x1b[200~echo one[201~\recho two\x1b[201~';
      const read = await bytesOf(() => app.keys(CONTROL, 'v'), expected.length, 'the paste holding the end marker');
      assert.equal(read, expected);
    } finally {
      owner.kill();
    }
  });

  test('Ctrl+V pastes as a terminal does: line breaks as Enter, bracketed when the program asks', { timeout: slow * 3 }, async () => {
    await select(agents.keys);
    await focusTerminal();
    const owner = await holdClipboard('UTF8_STRING', 'one\ntwo\r\nthree');
    try {
      for (const [on, expected] of [
        [false, 'one\rtwo\rthree'],
        [true, '\x1b[200~one\rtwo\rthree\x1b[201~'],
      ]) {
        await setBracketed(on);
        await focusTerminal();
        const read = await bytesOf(() => app.keys(CONTROL, 'v'), expected.length, `the paste (bracketed ${on})`);
        assert.equal(read, expected, `Ctrl+V with bracketed paste ${on ? 'on' : 'off'}`);
      }
    } finally {
      owner.kill();
    }
  });

  test('characters take the columns programs lay them out in', { timeout: slow * 3 }, async () => {
    await spawnAgent('widths', 'widths', 'WIDTHS-DONE');
    const widths = JSON.parse(fs.readFileSync(env.FAKE_AGENT_WIDTHS, 'utf8'));
    // [text, columns], as a grapheme-aware program (Ink's string-width) counts them.
    const expected = [
      ['a', 1],
      ['\u00e9', 1],
      ['e\u0301', 1],
      ['\u6f22', 2],
      ['\u{1f389}', 2],
      ['\u2705', 2],
      ['\u26a1', 2],
      ['\u231a', 2],
      ['\u2764\ufe0f', 2],
      ['\u{1f44d}\u{1f3fd}', 2],
      ['\u{1f468}\u200d\u{1f469}\u200d\u{1f467}', 2],
      ['\u{1f1eb}\u{1f1f7}', 2],
    ];
    assert.deepEqual(expected.map(([text]) => [text, widths[text]]), expected);
    // The box's right border stands in one column (looked at in the screenshot).
    await app.screenshot('terminal-widths');
  });

  test('a full-screen program keeps its screen through a switch while it prints 3 MB, and leaves it clean', { timeout: slow * 6 }, async () => {
    const id = await spawnAgent('full-screen', 'altscreen', 'HEADER ready');
    await focusTerminal();
    await app.keys('s');
    await waitForScreen('HEADER streaming');
    // Away while it streams: another agent is shown.
    await select(agents.keys);
    await waitFor(() => fs.existsSync(env.FAKE_AGENT_SCREEN), { timeout: slow * 3, what: 'the stream to end' });
    const drawn = JSON.parse(fs.readFileSync(env.FAKE_AGENT_SCREEN, 'utf8'));
    // A switch between two terminals already shown once moves no style sheet in or out of the
    // page (which would make the page restyle and lay out everything again).
    await app.exec(`window.__styleMoves = 0;
      window.__styleWatch = new MutationObserver((records) => {
        for (const record of records) {
          for (const node of [...record.addedNodes, ...record.removedNodes]) {
            if (node.nodeName === 'STYLE' || node.querySelector?.('style')) window.__styleMoves++;
          }
        }
      });
      window.__styleWatch.observe(document, { childList: true, subtree: true });`);
    await select(id);
    await waitFor(async () => (await screenRows()).slice(0, drawn.length).join('\n') === drawn.join('\n'), {
      timeout: slow * 2,
      what: 'the screen the program drew',
    }).catch(async (error) => {
      assert.deepEqual((await screenRows()).slice(0, drawn.length), drawn, error.message);
    });
    assert.equal((await screenRows()).length, drawn.length);
    assert.equal(await app.exec('window.__styleWatch.disconnect(); return window.__styleMoves;'), 0, 'style sheets moved by the switch');
    await app.screenshot('terminal-full-screen-after-switch');

    // Its quit key leaves the alternate screen: nothing of it stays.
    await focusTerminal();
    await app.keys('q');
    await waitForScreen('LEFT');
    const rows = await screenRows();
    assert.ok(!rows.some((row) => /HEADER|FOOTER|stream line/.test(row)), rows.join('\n'));
    await app.screenshot('terminal-full-screen-left');
  });

  test('narrowing the window while an Ink program runs leaves no stale rows', { timeout: slow * 3 }, async () => {
    const id = await spawnAgent('ink', 'ink', 'ink frame');
    const columns = () => app.exec('return window.__xterm_terminals[arguments[0]].cols;', id);
    const wide = await columns();
    await waitForScreen(`ink frame ${wide}`);
    const rect = await app.windowRect();
    try {
      await app.setWindowRect({ width: rect.width - 360, height: rect.height });
      const narrow = await waitFor(async () => {
        const now = await columns();
        return now < wide - 20 && (await screenHas(`ink frame ${now}`)) ? now : null;
      }, { timeout: slow, what: 'the frame redrawn narrower' });
      // The prompt and the one frame, drawn at the new width: nothing of the wide frame is left.
      const rows = (await screenRows()).filter((row) => row.length > 0);
      assert.deepEqual(rows.map((row) => row.length), [9, narrow, narrow, narrow], rows.join('\n'));
      await app.screenshot('terminal-ink-narrowed');
    } finally {
      await app.setWindowRect({ width: rect.width, height: rect.height });
    }
  });

  test('a hidden terminal frozen to text and shown again keeps the modes its program set', { timeout: slow * 4 }, async () => {
    const id = await spawnAgent('modes', 'modes', 'MODES-READY');
    const rows = await app.exec('return window.__xterm_terminals[arguments[0]].rows;', id);
    // [mode, how the program sets it, the terminal's answer when the program asks for it (DECRQM,
    // DECRQSS)], in the order it asks.
    const modes = [
      ['application cursor keys', 'CSI ?1h', '\x1b[?1;1$y'],
      ['origin mode', 'CSI ?6h', '\x1b[?6;1$y'],
      ['no wrapping', 'CSI ?7l', '\x1b[?7;2$y'],
      ['hidden cursor', 'CSI ?25l', '\x1b[?25;2$y'],
      ['application keypad', 'ESC =', '\x1b[?66;1$y'],
      ['mouse tracking', 'CSI ?1000h', '\x1b[?1000;1$y'],
      ['SGR mouse encoding', 'CSI ?1006h', '\x1b[?1006;1$y'],
      ['bracketed paste', 'CSI ?2004h', '\x1b[?2004;1$y'],
      ['insert mode', 'CSI 4h', '\x1b[4;1$y'],
      ['scroll region', `CSI 2;${rows - 1}r`, `\x1bP1$r2;${rows - 1}r\x1b\\`],
    ];
    // [what acts, the key or click, what the program reads]
    const acting = [
      ['the modes asked for', () => app.keys('2'), `2${modes.map(([, , answer]) => answer).join('')}`],
      ['application cursor keys', () => app.keys(ARROW_UP), '\x1bOA'],
      ['bracketed paste', () => app.keys(CONTROL, 'v'), '\x1b[200~pasted\x1b[201~'],
      ['a click reported in SGR encoding', () => app.click(`${CHAT} .xterm-screen`), /^\x1b\[<0;\d+;\d+M\x1b\[<0;\d+;\d+m$/],
    ];
    const fed = async () => (await screenRows()).filter((row) => row === 'fed').length;
    const check = async (when) => {
      await focusTerminal();
      for (const [what, act, expected] of acting) {
        const start = keysRead().length;
        await act();
        const read = () => keysRead().subarray(start).toString('latin1');
        await waitFor(() => (typeof expected === 'string' ? read().length >= expected.length : expected.test(read())),
          { timeout: slow, what: `${what} ${when}` }).catch(() => undefined);
        if (typeof expected === 'string') assert.equal(read(), expected, `${what} ${when}`);
        else assert.match(read(), expected, `${what} ${when}`);
      }
      // A line fed at the bottom of the scroll region (addressed in origin mode) scrolls the region
      // alone: the header and the footer stay.
      const before = await fed();
      await app.keys('1');
      await waitFor(async () => (await fed()) === before + 1, { timeout: slow, what: `the region scrolled ${when}` });
      const shown = await screenRows();
      assert.deepEqual([shown[0], shown[rows - 1]], ['HEADER', 'FOOTER'], `${when}: ${shown.join('\n')}`);
      // The cursor's shape and the title show nowhere but in the terminal's own state.
      const state = await app.exec('return window.__xterm_terminals[arguments[0]].stateBeyondText();', id);
      assert.ok(state.includes('\x1b[5 q') && state.includes('\x1b]0;MODES-TITLE\x07'), `${when}: ${JSON.stringify(state)}`);
    };
    const owner = await holdClipboard('UTF8_STRING', 'pasted');
    try {
      await check('before');
      const screen = await screenRows();
      // Frozen after a minute unseen and quiet (looked for every 15 s): its terminal is emptied,
      // its text kept elsewhere.
      await app.exec('window.__modesTerminal = window.__xterm_terminals[arguments[0]];', id);
      await select(agents.keys);
      await waitFor(() => app.exec('return !window.__modesTerminal.serialize().includes("MODES-READY");'),
        { timeout: 100_000, interval: 1000, what: 'the terminal frozen' });
      await select(id);
      assert.deepEqual(await screenRows(), screen);
      await check('after the freeze');
      await app.screenshot('terminal-modes-after-freeze');
    } finally {
      owner.kill();
    }
  });

  // Last: after a right click WebKitWebDriver keeps reporting the right button as held, and the
  // dock's tabs, which act on pointerdown, then ignore the real pointer.
  test('the context menu\'s Paste is the same paste as Ctrl+V', { timeout: slow * 3 }, async () => {
    await select(agents.keys);
    const owner = await holdClipboard('UTF8_STRING', 'first line\nsecond line');
    try {
      for (const [on, expected] of [
        [true, '\x1b[200~first line\rsecond line\x1b[201~'],
        [false, 'first line\rsecond line'],
      ]) {
        await setBracketed(on);
        const read = await bytesOf(async () => {
          await app.rightClick(`${CHAT} .xterm-screen`);
          await app.clickText('[role="menu"] [role="menuitem"]', 'Paste');
        }, expected.length, `the menu's paste (bracketed ${on})`);
        assert.equal(read, expected, `menu Paste with bracketed paste ${on ? 'on' : 'off'}`);
      }
      await app.screenshot('terminal-menu-paste');
    } finally {
      owner.kill();
    }
  });
});
