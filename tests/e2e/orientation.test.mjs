// What keeps the user oriented in the real program, from the keyboard: a question whose OK cannot
// be taken back starts on its safe answer, and the menus' focus commands put the keyboard where
// they say. The agent program is the fake one of tests/support/fake_bin.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isolatedFolders, KEY, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

describe('orientation', () => {
  let folders;
  let app;
  let plain;

  const agents = async () => (await app.invoke('get_agents', {})).value;
  const activeElement = () =>
    app.exec(`const e = document.activeElement;
      return e ? { tag: e.tagName, text: e.textContent.trim().slice(0, 60), className: String(e.className).slice(0, 80),
        inChat: !!e.closest('.dv-content-container')?.querySelector('.xterm') } : null;`);

  before(async () => {
    folders = isolatedFolders('orientation');
    app = await launchApp({
      name: 'orientation',
      folders,
      env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' },
    });
    plain = path.join(folders.root, 'work', 'notes');
    fs.mkdirSync(plain, { recursive: true });
    fs.writeFileSync(path.join(plain, 'notes.txt'), 'not under git\n');
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
    if (!process.env.VORN_E2E_KEEP) folders?.remove();
  });

  test('Enter on the "No Git Repository" question skips, and never runs git init', { timeout: slow * 3 }, async () => {
    const first = await app.invoke('spawn_agent', { workspace: plain, instruction: '', name: 'Plain Agent', agentType: 'ClaudeCode' });
    assert.equal(first.ok, true, String(first.value));
    await app.waitForText(`[data-agent-id="${first.value.id}"]`, 'Ready', 'the first agent\'s row');

    // "+" on the folder's group asks before spawning, as for any folder without a repository.
    await app.exec('document.querySelector(arguments[0]).focus();', 'button[aria-label="Add agent to notes workspace"]');
    await app.press(KEY.ENTER);
    await app.waitForText('[role="dialog"]', 'No Git Repository', 'the git question');
    await waitFor(() => app.focused('[role="dialog"] button', 'Skip'), {
      timeout: slow, what: 'the keyboard on "Skip"',
    }).catch(async (error) => {
      throw new Error(`${error.message}; focus on ${JSON.stringify(await activeElement())}`);
    });
    await app.screenshot('orientation-git-question');
    await app.press(KEY.ENTER);

    await waitFor(async () => (await agents()).length === 2, { timeout: slow, what: 'the second agent' });
    assert.equal(await app.text('[role="dialog"]'), null);
    assert.equal(fs.existsSync(path.join(plain, '.git')), false, 'git init ran');
  });

  test('Ctrl+Shift+1 and View › Conversation put the keyboard in the conversation', { timeout: slow * 3 }, async () => {
    const inConversation = async () => (await activeElement())?.className.includes('xterm-helper-textarea') ?? false;
    const awayFromConversation = async () => {
      await app.press(KEY.CONTROL, KEY.SHIFT, '2');
      await waitFor(() => app.focused('[data-testid="source-control"] [role="tab"]'), {
        timeout: slow, what: 'the keyboard in source control',
      });
    };

    await awayFromConversation();
    await app.press(KEY.CONTROL, KEY.SHIFT, '1');
    await waitFor(inConversation, { timeout: slow, what: 'the keyboard in the conversation after Ctrl+Shift+1' })
      .catch(async (error) => {
        throw new Error(`${error.message}; focus on ${JSON.stringify(await activeElement())}`);
      });

    await awayFromConversation();
    await app.press(KEY.ALT);
    await waitFor(() => app.exec('return !!document.querySelector(\'[role="menu"]\');'), { what: 'the File menu' });
    for (let step = 0; step < 6; step += 1) {
      if (await app.exec(`return document.querySelector('[role="menubar"] [aria-expanded="true"]')?.textContent === 'View';`)) break;
      await app.press(KEY.ARROW_RIGHT);
    }
    await app.clickText('[role="menuitem"]', 'Conversation');
    await waitFor(inConversation, { timeout: slow, what: 'the keyboard in the conversation after View › Conversation' });
    // Typing reaches the agent: the fake agent echoes the line.
    await app.type('hello there');
    await app.press(KEY.ENTER);
    await app.waitForText('.xterm-rows', 'hello there', 'the echoed line');
  });
});
