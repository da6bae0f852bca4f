// The page bridge, injected at document start into the page's top frame (only for the page's own
// origin). It defines window.__VORN__ (the contract is docs/bridge.md) and turns presses on
// elements marked data-drag-region into native window moves.
(() => {
  'use strict';
  if (window.__VORN__) return;

  // Taken once, so that nothing the page does later can redirect the calls.
  const channel = window.webkit.messageHandlers.vorn;
  // New at every start and given only to this script in the top frame: frames inside the page can
  // reach the message handler too, but the core answers only calls that carry the key.
  const key = '__VORN_BRIDGE_KEY__';
  const post = channel.postMessage.bind(channel);
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  const reasonText = (error) =>
    error && typeof error.message === 'string' ? error.message : String(error);

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      try {
        // The key and the id come first: the core reads them even when the rest cannot be read.
        text = JSON.stringify({ key, id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(reasonText(error));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        post(text);
      } catch (error) {
        pending.delete(id);
        reject(reasonText(error));
      }
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const name = String(event);
    let entries = listeners.get(name);
    if (!entries) {
      entries = new Set();
      listeners.set(name, entries);
    }
    // One entry per registration, so the same function registered twice is called twice and
    // each unlisten removes only its own registration.
    const entry = { handler };
    entries.add(entry);
    return Promise.resolve(() => {
      entries.delete(entry);
    });
  }

  function settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(typeof value === 'string' ? value : JSON.stringify(value));
  }

  function emit(name, payload) {
    const entries = listeners.get(name);
    if (!entries) return;
    for (const entry of [...entries]) {
      // A handler may have ended another subscription during this delivery.
      if (!entries.has(entry)) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(`[bridge] a listener of ${name} failed:`, error);
      }
    }
  }

  // The core waits to hear that the close question reached the page, and to how many listeners:
  // a page that cannot ask (no listener) or does not hear it in time lets the window close.
  function reportCloseQuestion(count) {
    invoke('plugin:window|internal_close_heard', { listeners: count }).catch(() => {});
  }

  function take(item) {
    if (item[0] === 'r') settle(item[1], item[2], item[3]);
    else if (item[0] === 'e') {
      const asked = item[1] === 'confirm-close' ? (listeners.get(item[1])?.size ?? 0) : -1;
      emit(item[1], item[2]);
      if (asked >= 0) reportCloseQuestion(asked);
    }
  }

  // An item too large for one delivery comes as consecutive pieces of its JSON text; nothing
  // else arrives between them, so only one item is ever being joined.
  let joining = null;

  function takePiece(stream, piece, last) {
    if (!joining || joining.stream !== stream) joining = { stream, pieces: [] };
    joining.pieces.push(piece);
    if (!last) return;
    const text = joining.pieces.join('');
    joining = null;
    let item;
    try {
      item = JSON.parse(text);
    } catch (error) {
      // The start went to an earlier document of this page.
      console.error('[bridge] an item delivered in pieces could not be read:', error);
      return;
    }
    take(item);
  }

  // Called by the desktop layer with what was queued during one main-loop turn (up to a size
  // limit), in order, as the JSON text of an array: ['e', event, payload] for an event,
  // ['r', id, ok, value] for a reply, ['p', stream, piece, last] for a piece of a larger one,
  // ['t', event, payload] for terminal output whose `data` is the next of `texts` (an object with
  // the keys 0, 1, ...): output travels beside the JSON, neither escaped nor parsed.
  function deliver(batch, texts) {
    const items = typeof batch === 'string' ? JSON.parse(batch) : batch;
    let text = 0;
    for (const item of items) {
      if (item[0] === 'p') takePiece(item[1], item[2], item[3]);
      else if (item[0] === 't') {
        const payload = item[2];
        payload.data = texts[text++];
        emit(item[1], payload);
      } else take(item);
    }
  }

  // ---- Drag regions ----
  const interactive =
    'button, input, textarea, select, option, a[href], [contenteditable=""], ' +
    '[contenteditable="true"], [role="button"], [role="menuitem"], [data-no-drag]';
  const doubleClickMs = 500;
  let lastPressAt = -Infinity;

  document.addEventListener(
    'mousedown',
    (event) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const region = event.target.closest('[data-drag-region]');
      if (!region) return;
      const control = event.target.closest(interactive);
      if (control && (control === region || region.contains(control))) return;
      // Keeps the press from starting a text selection in the title bar.
      event.preventDefault();
      // The native move takes the pointer, so the page never sees a reliable double click; two
      // presses close together count as one here.
      if (event.timeStamp - lastPressAt < doubleClickMs) {
        lastPressAt = -Infinity;
        invoke('plugin:window|internal_toggle_maximize').catch(() => {});
      } else {
        lastPressAt = event.timeStamp;
        invoke('plugin:window|start_dragging').catch(() => {});
      }
    },
    true,
  );

  const api = {};
  Object.defineProperty(api, 'invoke', { value: invoke, enumerable: true });
  Object.defineProperty(api, 'listen', { value: listen, enumerable: true });
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.freeze(api);
  Object.defineProperty(window, '__VORN__', { value: api });
})();
