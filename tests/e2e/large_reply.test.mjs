// A reply of several MiB through the real window: the core sends it in pieces of bounded size
// and the bridge joins them, so it arrives whole and equal, and the calls made beside it are
// answered too. The large reply is the review data of a workspace whose skill history was written
// to $HOME/.gstack beforehand. Terminal output, which travels beside the batches' JSON, arrives
// equal too. Both ways a batch reaches the page are taken: through the web process extension, and
// by the program's own call of the delivery function where the extension is missing (the program
// copied to a folder without it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gitIdentity, makeRepository } from './lib/git.mjs';
import { binary, launchApp, repositoryRoot, slow, waitFor } from './lib/vorn.mjs';

const fakeBin = path.join(repositoryRoot, 'tests/support/fake_bin');

for (const extension of [true, false]) {
  describe(`large replies, ${extension ? 'through the web process extension' : 'without the extension'}`, () => {
    let app;
    let copy = null;

    before(async () => {
      let program = binary;
      if (!extension) {
        copy = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-alone-'));
        program = path.join(copy, 'vorn');
        fs.copyFileSync(binary, program);
        fs.chmodSync(program, 0o755);
      }
      app = await launchApp({ name: `large-reply-${extension ? 'extension' : 'alone'}`, program, env: { PATH: `${fakeBin}:${process.env.PATH}`, FAKE_AGENT_MODE: 'echo' } });
      await app.waitForPage();
      assert.equal(await app.exec('return typeof window.__vornReleaseMemory'), extension ? 'function' : 'undefined');
    }, { timeout: slow * 2 });

    after(async () => {
      await app?.close();
      if (copy) fs.rmSync(copy, { recursive: true, force: true });
    });

    test('terminal output arrives equal, in order, beside the replies', { timeout: slow * 2 }, async () => {
      const spawned = await app.invoke('spawn_agent', { workspace: null, instruction: '', name: 'Echo' });
      assert.equal(spawned.ok, true, String(spawned.value));
      const id = spawned.value.id;
      await app.exec(
        `const [id] = arguments;
         window.__output = '';
         window.__VORN__.listen('agent-output', (payload) => { if (payload.agent_id === id) window.__output += payload.data; });`,
        id,
      );
      const line = 'é😀€ "quoted" \\ end';
      await app.invoke('write_pty', { agentId: id, data: 'flood-bytes 2000000\r' });
      await app.invoke('write_pty', { agentId: id, data: `${line}\r` });
      await waitFor(async () => (await app.exec('return window.__output')).includes(`got:${line}`), { what: 'the echo after the flood' });
      const output = await app.exec('return window.__output');
      const count = Number(/FLOOD-DONE (\d+)/.exec(output)[1]);
      const lines = output.slice(output.indexOf('flood line 00000000'), output.indexOf('FLOOD-DONE')).split(/\r*\n/).slice(0, -1);
      assert.equal(lines.length, count);
      lines.forEach((text, index) => assert.equal(text, `flood line ${String(index).padStart(8, '0')} 0123456789abcdefghijklmnopqrstuvwxyz`));
      assert.ok(output.indexOf(`got:${line}`) > output.indexOf('FLOOD-DONE'));
    });

    test('a reply of several MiB arrives whole and equal, beside small ones', { timeout: slow * 2 }, async () => {
      const workspace = path.join(app.folders.tmp, 'big');
      makeRepository(workspace, { ...app.folders.env, ...gitIdentity });
      // Characters of one, two, three and four bytes, and ones JSON escapes, all over the text.
      const line = 'é😀€ "quoted" \\ tab\t end\n'.repeat(40);
      const records = Array.from({ length: 6000 }, (_, i) => ({ repo: 'big', skill: `review-${i}`, note: `${i}:${line}` }));
      const analytics = path.join(app.folders.home, '.gstack', 'analytics');
      fs.mkdirSync(analytics, { recursive: true });
      const text = records.map((record) => JSON.stringify(record)).join('\n');
      assert.ok(Buffer.byteLength(text) > 5 * 1024 * 1024);
      fs.writeFileSync(path.join(analytics, 'skill-usage.jsonl'), text);

      const outcome = await app.execAsync(
        `const [workspace] = arguments;
         const large = window.__VORN__.invoke('read_gstack_data', { workspace });
         const small = Array.from({ length: 5 }, () => window.__VORN__.invoke('plugin:app|version', {}));
         Promise.all([large, ...small]).then(
           ([data, ...versions]) => done({ skillHistory: data.skillHistory, versions }),
           (reason) => done({ failed: String(reason) }));`,
        workspace,
      );
      assert.equal(outcome.failed, undefined);
      assert.deepEqual(outcome.versions, Array(5).fill('0.1.5'));
      assert.equal(outcome.skillHistory.length, records.length);
      assert.deepEqual(outcome.skillHistory, records);
    });
  });
}
