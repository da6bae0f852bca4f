// The injected bridge script (desktop/bridge/bridge.js) on its own, in jsdom with a recording
// stand-in for WebKit's message handler: the call envelope, replies and events, and the drag
// regions. jsdom comes from the page's own dependencies (web/node_modules).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { beforeEach, describe, test } from 'node:test';
import { repositoryRoot } from './lib/vorn.mjs';

const { JSDOM } = createRequire(path.join(repositoryRoot, 'web/package.json'))('jsdom');
const bridgeSource = fs.readFileSync(path.join(repositoryRoot, 'desktop/bridge/bridge.js'), 'utf8');

function loadPage(body = '') {
  const dom = new JSDOM(`<!doctype html><body>${body}</body>`, { runScripts: 'outside-only', url: 'vorn://localhost/' });
  const posted = [];
  const texts = [];
  dom.window.webkit = {
    messageHandlers: {
      vorn: {
        postMessage: (text) => {
          texts.push(text);
          posted.push(JSON.parse(text));
        },
      },
    },
  };
  dom.window.eval(bridgeSource);
  const window = dom.window;
  return {
    window,
    posted,
    texts,
    bridge: window.__VORN__,
    deliver: (batch, texts) => window.__VORN__.__deliver(batch, texts),
    // A press as WebKit would deliver it; time is the event's timeStamp in milliseconds.
    press(selector, { button = 0, time = 0 } = {}) {
      const event = new window.MouseEvent('mousedown', { button, bubbles: true, cancelable: true });
      Object.defineProperty(event, 'timeStamp', { value: time });
      window.document.querySelector(selector).dispatchEvent(event);
      return event;
    },
  };
}

const settle = (promise) => promise.then((value) => ({ ok: true, value }), (reason) => ({ ok: false, reason }));

describe('the bridge script', () => {
  let page;
  beforeEach(() => {
    page = loadPage();
  });

  test('sends each call as {key, id, cmd, args} and settles it by id', async () => {
    const first = settle(page.bridge.invoke('get_agents'));
    const second = settle(page.bridge.invoke('cleanup_temp_files', { paths: ['/tmp/a'] }));
    const third = settle(page.bridge.invoke('nope_nope', {}));
    assert.deepEqual(page.posted, [
      { key: '__VORN_BRIDGE_KEY__', id: 1, cmd: 'get_agents', args: {} },
      { key: '__VORN_BRIDGE_KEY__', id: 2, cmd: 'cleanup_temp_files', args: { paths: ['/tmp/a'] } },
      { key: '__VORN_BRIDGE_KEY__', id: 3, cmd: 'nope_nope', args: {} },
    ]);
    // The core reads the key and the id from the start of the text.
    assert.ok(page.texts[1].startsWith('{"key":"__VORN_BRIDGE_KEY__","id":2,'), page.texts[1]);
    // Replies arrive in any order; unknown ids are ignored, and a call is settled once.
    page.deliver([['r', 3, false, 'Command nope_nope not found'], ['r', 99, true, 'stray'], ['r', 1, true, [{ id: 'a' }]],
      ['r', 2, false, { detail: 'not a string' }], ['r', 1, false, 'second answer']]);
    assert.deepEqual(await first, { ok: true, value: [{ id: 'a' }] });
    assert.deepEqual(await second, { ok: false, reason: '{"detail":"not a string"}' });
    assert.deepEqual(await third, { ok: false, reason: 'Command nope_nope not found' });
  });

  test('rejects arguments that cannot be sent, with a text, and sends nothing', async () => {
    const cyclic = {};
    cyclic.self = cyclic;
    const outcome = await settle(page.bridge.invoke('save_clipboard_image', cyclic));
    assert.equal(outcome.ok, false);
    assert.equal(typeof outcome.reason, 'string');
    assert.equal(page.posted.length, 0);
  });

  test('delivers events to each subscription in order until it ends', async () => {
    const seen = [];
    const stopFirst = await page.bridge.listen('agent-output', (payload) => seen.push(['first', payload]));
    const handler = (payload) => seen.push(['twice', payload]);
    await page.bridge.listen('agent-output', handler);
    const stopSecond = await page.bridge.listen('agent-output', handler);
    await page.bridge.listen('agent-output', () => {
      throw new Error('a broken listener');
    });
    await page.bridge.listen('confirm-close', (payload) => seen.push(['close', payload]));
    const errors = [];
    page.window.console.error = (...args) => errors.push(args.join(' '));

    page.deliver([['e', 'agent-output', { data: 'a' }], ['e', 'confirm-close', null], ['e', 'unheard', 1]]);
    stopFirst();
    stopSecond();
    stopSecond();
    page.deliver([['e', 'agent-output', { data: 'b' }]]);
    assert.deepEqual(seen, [
      ['first', { data: 'a' }], ['twice', { data: 'a' }], ['twice', { data: 'a' }], ['close', null],
      ['twice', { data: 'b' }],
    ]);
    assert.equal(errors.length, 2);
    assert.match(errors[0], /agent-output/);
  });

  test('puts terminal output that travels beside the JSON back into its event, in order', async () => {
    const seen = [];
    await page.bridge.listen('agent-output', (payload) => seen.push(['agent', payload]));
    await page.bridge.listen('shell-output', (payload) => seen.push(['shell', payload]));
    const call = settle(page.bridge.invoke('get_agents'));
    // As the desktop layer passes it: the items' JSON text, and the texts keyed 0, 1, ...
    page.deliver(
      JSON.stringify([['t', 'agent-output', { agent_id: 'a' }], ['r', 1, true, []], ['t', 'shell-output', { shell_id: 's' }],
        ['e', 'agent-state-changed', { id: 'a' }], ['t', 'agent-output', { agent_id: 'a' }]]),
      { 0: '\x1b[31mred "quoted" \\ é😀\r\n', 1: 'shell', 2: 'last' },
    );
    page.deliver(JSON.stringify([['e', 'agent-output', { agent_id: 'a', data: 'inside the JSON' }]]), {});
    assert.deepEqual(JSON.parse(JSON.stringify(seen)), [
      ['agent', { agent_id: 'a', data: '\x1b[31mred "quoted" \\ é😀\r\n' }],
      ['shell', { shell_id: 's', data: 'shell' }],
      ['agent', { agent_id: 'a', data: 'last' }],
      ['agent', { agent_id: 'a', data: 'inside the JSON' }],
    ]);
    assert.equal((await call).ok, true);
  });

  test('tells the core how many listeners the close question reached', async () => {
    page.deliver([['e', 'confirm-close', null]]);
    const stop = await page.bridge.listen('confirm-close', () => {});
    page.deliver([['e', 'confirm-close', null], ['e', 'agent-output', { data: 'x' }]]);
    stop();
    assert.deepEqual(page.posted.map(({ cmd, args }) => [cmd, args]), [
      ['plugin:window|internal_close_heard', { listeners: 0 }],
      ['plugin:window|internal_close_heard', { listeners: 1 }],
    ]);
  });

  test('a subscription ended during a delivery is not called any more', async () => {
    const seen = [];
    let stopLater;
    await page.bridge.listen('tick', () => {
      seen.push('first');
      stopLater();
    });
    stopLater = await page.bridge.listen('tick', () => seen.push('second'));
    page.deliver([['e', 'tick', 1]]);
    assert.deepEqual(seen, ['first']);
  });

  test('joins an item delivered in pieces, across batches, and reads it whole', async () => {
    const seen = [];
    await page.bridge.listen('agent-output', (payload) => seen.push(payload));
    const errors = [];
    page.window.console.error = (...args) => errors.push(args.join(' '));
    const call = settle(page.bridge.invoke('get_unified_diff', { agentId: 'a' }));
    const value = { diff: 'é😀 "quoted" \\ line\n'.repeat(3) };
    const text = JSON.stringify(['r', 1, true, value]);
    // Cut between whole characters, as the core cuts, never inside a surrogate pair.
    const characters = [...text];
    const cuts = [0, 5, 17, 40, characters.length];
    const pieces = cuts.slice(1).map((end, i) => characters.slice(cuts[i], end).join(''));
    page.deliver(JSON.stringify([['e', 'agent-output', 'before'], ['p', 7, pieces[0], false]]));
    page.deliver(JSON.stringify([['p', 7, pieces[1], false], ['p', 7, pieces[2], false]]));
    page.deliver(JSON.stringify([['p', 7, pieces[3], true], ['e', 'agent-output', 'after']]));
    // Parsed in the page's realm: compared as data.
    assert.deepEqual(JSON.parse(JSON.stringify(await call)), { ok: true, value });
    assert.deepEqual(seen, ['before', 'after']);

    // The tail of an item whose start went to an earlier document is dropped with a note, and
    // what follows is delivered.
    page.deliver(JSON.stringify([['p', 8, pieces[3], true], ['e', 'agent-output', 'next']]));
    assert.deepEqual(seen, ['before', 'after', 'next']);
    assert.equal(errors.length, 1);
    assert.match(errors[0], /pieces/);
  });

  test('the object is frozen and is not replaced by a second injection', () => {
    const original = page.bridge;
    assert.equal(Object.isFrozen(original), true);
    assert.deepEqual(Object.keys(original), ['invoke', 'listen']);
    page.window.eval(bridgeSource);
    page.window.eval('try { window.__VORN__ = {} } catch {}');
    assert.equal(page.window.__VORN__, original);
  });
});

describe('drag regions', () => {
  const layout = `
    <header data-drag-region id="bar">
      <svg id="mark"><path id="line"></path></svg>
      <span id="label">Vorn</span>
      <button id="close"><span id="icon">x</span></button>
      <div data-no-drag id="menu">File</div>
    </header>
    <main id="content">page</main>`;

  test('a press moves the window; a second press soon after toggles maximize', () => {
    const page = loadPage(layout);
    const event = page.press('#bar', { time: 1000 });
    assert.equal(event.defaultPrevented, true);
    page.press('#line', { time: 1300 });
    page.press('#label', { time: 5000 });
    page.press('#label', { time: 5600 });
    assert.deepEqual(page.posted.map((call) => call.cmd), [
      'plugin:window|start_dragging',
      'plugin:window|internal_toggle_maximize',
      'plugin:window|start_dragging',
      'plugin:window|start_dragging',
    ]);
  });

  test('controls inside a region, other buttons and the rest of the page are left alone', () => {
    const page = loadPage(layout);
    for (const [selector, button] of [['#close', 0], ['#icon', 0], ['#menu', 0], ['#content', 0], ['#bar', 2], ['#bar', 1]]) {
      const event = page.press(selector, { button, time: 1000 });
      assert.equal(event.defaultPrevented, false, selector);
    }
    assert.deepEqual(page.posted, []);
  });
});
