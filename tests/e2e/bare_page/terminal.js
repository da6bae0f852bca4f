// A plain xterm.js terminal of 110x30 fed by the bridge's "output" events; each piece is
// acknowledged once the terminal has parsed it. The benchmark drives window.__delivery and
// window.__parse as it does in the program's page.
const terminal = new window.Terminal({ cols: 110, rows: 30, scrollback: 5000 });
terminal.open(document.getElementById('terminal'));
window.__terminal = terminal;
const listeners = new Set();
window.native.on('output', ({ data }) => {
  for (const listener of listeners) listener(data);
  terminal.write(data, () => window.native.invoke('ack'));
});
window.__listenOutput = (listener) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
window.__ready = true;
