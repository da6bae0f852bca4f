// The page's update flow on the real program: What's New after the version changed, shown once.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';
import { isolatedFolders, launchApp, slow, waitFor } from './lib/vorn.mjs';

const ESCAPE = '\uE00C';
const ARROW_RIGHT = '\uE014';

/** The open dialog's title and first heading, or null. */
function openDialog(app) {
  return app.exec(`const box = document.querySelector('[role="dialog"][aria-modal="true"]');
    return box ? { title: box.querySelector('h2')?.textContent, heading: box.querySelector('h3')?.textContent ?? null,
      text: box.textContent } : null;`);
}

function stored(app, key) {
  return app.exec('return localStorage.getItem(arguments[0]);', key);
}

describe('update notices', () => {
  const folders = isolatedFolders('update');
  let app;

  after(async () => {
    await app?.close();
    folders.remove();
  });

  test("What's New follows a version change once", { timeout: slow * 3 }, async () => {
    app = await launchApp({ name: 'update', folders });
    await app.waitForPage();
    // The first start only notes the running version.
    const running = await waitFor(() => stored(app, 'vorn-previous-version'), { what: 'the noted version' });
    assert.equal(await openDialog(app), null);

    // As after an update: the version noted at the last start was an older one.
    await app.exec(`localStorage.setItem('vorn-previous-version', '0.0.1');`);
    await app.reload();
    const shown = await waitFor(async () => {
      const dialog = await openDialog(app);
      return dialog?.title === "What's New in Vorn" ? dialog : null;
    }, { what: "What's New" });
    assert.match(shown.heading, new RegExp(`^v${running.replaceAll('.', '\\.')} — `));
    assert.equal(await stored(app, 'vorn-previous-version-shown'), running);
    await app.screenshot('update-whats-new');
    // One entry: the arrows have nowhere to go, Escape closes.
    await app.keys(ARROW_RIGHT);
    assert.equal((await openDialog(app)).heading, shown.heading);
    await app.keys(ESCAPE);
    await waitFor(async () => (await openDialog(app)) === null, { what: "What's New to close" });

    // Another version change with nothing newer to tell: no dialog.
    await app.exec(`localStorage.setItem('vorn-previous-version', '0.0.1');`);
    await app.reload();
    await waitFor(async () => (await stored(app, 'vorn-previous-version')) === running, { what: 'the start notes' });
    await app.paint();
    assert.equal(await openDialog(app), null);
  });
});
