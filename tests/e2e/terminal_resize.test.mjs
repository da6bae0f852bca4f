// Resizing gives the screen a terminal gives. Real programs run in an agent's terminal (the fake
// agent's "run" mode): less on a file of long lines (it relies on the terminal to wrap them), bash
// holding an unexecuted command line longer than the terminal is wide, and an Ink-like program
// (the fake agent's "ink" mode: it erases its frame below its prompt by cursor-up and erase, and
// draws it again at each change of size). Each goes through narrowings and widenings, first shown,
// then hidden (another agent selected meanwhile) and shown again. The same program runs in tmux
// through the same sizes. What is compared: the rows the terminal shows, read from the page, and
// `tmux capture-pane -p`'s rows at the same size, each without trailing blanks and without the
// empty rows at the end. The Ink-like program is compared with its one clean frame instead: tmux
// rewraps a frame as wide as the old terminal before the program erases it, and keeps stale rows.
// Screenshots go to tests/e2e/artifacts/terminal-resize-*.png.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const { CONTROL, SHIFT } = KEY;
const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');
const fakeAgent = path.join(repositoryRoot, 'tests/support/fake_agent.py');
const CHAT = '.dv-groupview:has(.dv-tab[data-panel-type="chat"])';
// The columns a program starts at, those it is taken through while shown (back to the start), and
// those while hidden.
const START = 110;
const SHOWN = [63, 90, 110];
const HIDDEN = [63, 90];

/** Rows without trailing blanks, the empty rows at the end left out. */
const trimmed = (rows) => {
  const text = rows.map((row) => row.replace(/\s+$/, ''));
  while (text.length > 0 && text[text.length - 1] === '') text.pop();
  return text;
};

/** A program run in tmux (a server of its own, no configuration, no status line) at a given size. */
function tmuxRun(folder, command, [cols, rows]) {
  const socket = path.join(folder, `tmux-${Date.now()}`);
  const tmux = (...args) => execFileSync('tmux', ['-S', socket, '-f', '/dev/null', ...args], { encoding: 'utf8', timeout: 10_000 });
  tmux('start-server', ';', 'set', '-g', 'status', 'off', ';', 'new-session', '-d', '-x', String(cols), '-y', String(rows), command);
  return {
    resize: ([c, r]) => tmux('resize-window', '-x', String(c), '-y', String(r)),
    type: (text) => tmux('send-keys', '-l', text),
    rows: () => trimmed(tmux('capture-pane', '-p').split('\n')),
    end: () => tmux('kill-server'),
  };
}

describe('resizing the conversation terminal', () => {
  const folders = isolatedFolders('terminal-resize');
  const file = (name) => path.join(folders.root, name);
  const env = { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE_FILE: file('mode') };
  // The same environment for the program in both terminals.
  const clean = `env -i PATH=/usr/bin:/bin HOME=${folders.home} LANG=C.UTF-8 TERM=xterm-256color`;
  let app;
  let other;

  const screenRows = async () =>
    trimmed(await app.exec(`return [...document.querySelectorAll(arguments[0])].map((row) => row.textContent);`, `${CHAT} .xterm-rows > div`));
  const agentIds = () => app.exec(`return [...document.querySelectorAll('[data-agent-id]')].map((row) => row.dataset.agentId);`);
  const selected = () => app.exec(`return document.querySelector('[data-agent-id][aria-current="true"]')?.dataset.agentId ?? null;`);
  const size = (id) => app.exec('const t = window.__xterm_terminals?.[arguments[0]]; return t ? [t.cols, t.rows] : null;', id);

  const spawn = async (mode, marker) => {
    fs.writeFileSync(file('mode'), mode);
    const known = await agentIds();
    await app.keys(CONTROL, SHIFT, 'n');
    const id = await waitFor(async () => (await agentIds()).find((each) => !known.includes(each)) ?? null, { timeout: slow, what: 'the new agent' });
    await waitFor(async () => (await selected()) === id, { timeout: slow, what: 'the new agent selected' });
    await waitFor(async () => (await screenRows()).some((row) => row.includes(marker)), { timeout: slow, what: `"${marker}"` });
    return id;
  };
  const select = async (id) => {
    await app.click(`[data-agent-id="${id}"]`);
    await waitFor(async () => (await size(id)) !== null, { timeout: slow, what: `${id}'s terminal shown` });
  };
  /** Widens or narrows the window until the shown terminal (of `shown`) has about `cols` columns; answers its size. */
  const resizeTo = async (shown, cols) => {
    const [now] = await size(shown);
    if (Math.abs(now - cols) <= 1) return size(shown);
    const width = await app.exec('return document.querySelector(arguments[0]).getBoundingClientRect().width;', `${CHAT} .xterm-screen`);
    const rect = await app.windowRect();
    await app.setWindowRect({ width: Math.round(rect.width + ((cols - now) * width) / now), height: rect.height });
    return waitFor(async () => {
      const next = await size(shown);
      return next && Math.abs(next[0] - cols) <= 2 ? next : null;
    }, { timeout: slow, what: `about ${cols} columns` });
  };
  /** Waits until the page's rows have equalled `expected()` in three looks in a row. */
  const settlesAs = async (expected, what) => {
    let same = 0;
    let last = { shown: [], expected: [] };
    await waitFor(async () => {
      last = { shown: await screenRows(), expected: expected() };
      same = JSON.stringify(last.shown) === JSON.stringify(last.expected) ? same + 1 : 0;
      return same >= 3;
    }, { timeout: slow, interval: 250, what }).catch(() => assert.deepEqual(last.shown, last.expected, what));
  };

  before(async () => {
    app = await launchApp({ name: 'terminal-resize', folders, env });
    await app.waitForPage();
    other = await spawn('echo', 'READY');
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    folders.remove();
  });

  // An unexecuted command line of 155 characters.
  const longLine = `echo ${Array.from({ length: 30 }, (_, i) => `w${String(i).padStart(2, '0')}`).join(' ')} `.padEnd(155, 'x');
  // Lines of many lengths, some several rows long at every width used.
  const longFile = Array.from({ length: 60 }, (_, i) => `L${String(i).padStart(2, '0')} ${'abcdefghij'.repeat(i % 7 * 4).slice(0, (i * 37) % 230)}`).join('\n');
  const table = [
    { name: 'less', command: () => `${clean} less ${file('long.txt')}`, marker: 'L00' },
    { name: 'bash', command: () => `${clean} PS1='bash$ ' bash --norc --noprofile -i`, marker: 'bash$', line: longLine },
    { name: 'ink', command: () => `${clean} FAKE_AGENT_MODE=ink python3 ${fakeAgent} claude`, marker: 'ink frame', ink: true },
  ];

  for (const program of table) {
    test(`${program.name}: the screen after narrowing and widening, shown and hidden, is the one a terminal gives`, { timeout: slow * 8 }, async () => {
      fs.writeFileSync(file('long.txt'), `${longFile}\n`);
      await select(other);
      const rect = await app.windowRect();
      const start = await resizeTo(other, START);
      const id = await spawn(`run ${program.command()}`, program.marker);
      assert.deepEqual(await size(id), start);
      const tmux = tmuxRun(folders.root, program.command(), start);
      try {
        // The one frame the Ink-like program draws at a size, below its prompt.
        const expected = program.ink
          ? () => {
            const [cols] = tmux.size;
            return ['INK-START', `\u256d${'\u2500'.repeat(cols - 2)}\u256e`, `\u2502 ink frame ${String(cols).padEnd(cols - 13)}\u2502`,
              `\u2570${'\u2500'.repeat(cols - 2)}\u256f`];
          }
          : () => tmux.rows();
        tmux.size = start;
        await settlesAs(expected, `${program.name} at its start`);
        if (program.line) {
          await app.click(`${CHAT} .xterm-screen`);
          await app.type(program.line);
          tmux.type(program.line);
          await settlesAs(expected, `${program.name} with its line typed`);
        }
        for (const cols of SHOWN) {
          tmux.size = await resizeTo(id, cols);
          tmux.resize(tmux.size);
          await settlesAs(expected, `${program.name} shown at ${tmux.size}`);
        }
        await app.screenshot(`terminal-resize-${program.name}-shown`);
        await select(other);
        for (const cols of HIDDEN) {
          tmux.size = await resizeTo(other, cols);
          tmux.resize(tmux.size);
        }
        await select(id);
        await settlesAs(expected, `${program.name} shown again at ${tmux.size}`);
        await app.screenshot(`terminal-resize-${program.name}-hidden`);
      } finally {
        tmux.end();
        await app.setWindowRect({ width: rect.width, height: rect.height });
      }
    });
  }
});
