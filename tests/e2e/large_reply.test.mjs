// A reply of several MiB through the real window: the core sends it in pieces of bounded size
// and the bridge joins them, so it arrives whole and equal, and the calls made beside it are
// answered too. The large reply is the review data of a workspace whose skill history was written
// to $HOME/.gstack beforehand.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gitIdentity, makeRepository } from './lib/git.mjs';
import { launchApp, slow } from './lib/vorn.mjs';

describe('large replies', () => {
  let app;

  before(async () => {
    app = await launchApp({ name: 'large-reply' });
    await app.waitForPage();
  }, { timeout: slow * 2 });

  after(async () => {
    await app?.close();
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
