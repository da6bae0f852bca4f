// Shared helpers of the end-to-end tests: the real program under WebKitWebDriver, spoken to with
// plain W3C WebDriver over fetch (no npm packages).
//
//   const app = await launchApp({ name: 'window' });    // driver + session + isolated folders
//   await app.waitForPage();
//   const { ok, value } = await app.invoke('exit_app'); // window.__VORN__.invoke in the page
//   await app.listen('confirm-close'); ... await app.waitForEvent('confirm-close');
//   await app.screenshot('main-window');                // tests/e2e/artifacts/main-window.png
//   await app.waitForExit();                            // the program's exit status
//   await app.close();
//
// Every wait is for a condition, with a generous limit: the tests must hold on a loaded machine.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repositoryRoot = path.resolve(here, '../../..');
export const artifactsFolder = path.resolve(here, '../artifacts');
export const binary = path.resolve(process.env.VORN_BINARY ?? path.join(repositoryRoot, 'build/desktop/vorn'));
const launcher = path.join(here, 'launch.sh');

/** A generous default for anything that involves starting WebKit on a busy machine. */
export const slow = 60_000;

/** WebDriver's codes of the keys the tests press. */
export const KEY = {
  BACKSPACE: '\uE003',
  TAB: '\uE004',
  ENTER: '\uE007',
  SHIFT: '\uE008',
  CONTROL: '\uE009',
  ALT: '\uE00A',
  ESCAPE: '\uE00C',
  ARROW_LEFT: '\uE012',
  ARROW_UP: '\uE013',
  ARROW_RIGHT: '\uE014',
  ARROW_DOWN: '\uE015',
  PAGE_UP: '\uE00E',
  DELETE: '\uE017',
  F1: '\uE031',
  F5: '\uE035',
  F10: '\uE03A',
};

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls condition until it returns a truthy value, which is returned. Throws after timeout. */
export async function waitFor(condition, { timeout = 30_000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await condition();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

/**
 * Fresh HOME, TMPDIR, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR below
 * one temporary folder, and the environment that points at them.
 */
export function isolatedFolders(name) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `vorn-e2e-${name}-`));
  const folders = {};
  for (const key of ['home', 'tmp', 'data', 'config', 'cache', 'runtime', 'state']) {
    folders[key] = path.join(root, key);
    fs.mkdirSync(folders[key], { mode: 0o700 });
  }
  const env = {
    ...process.env,
    HOME: folders.home,
    TMPDIR: folders.tmp,
    XDG_DATA_HOME: folders.data,
    XDG_CONFIG_HOME: folders.config,
    XDG_CACHE_HOME: folders.cache,
    XDG_RUNTIME_DIR: folders.runtime,
    // Mesa's shader cache is written by WebKit's helpers in the background; the tests need none.
    MESA_SHADER_CACHE_DISABLE: 'true',
    // The page checks for updates at start; a test program never asks the release server (a
    // refused loopback port answers at once). Tests of the updater serve their own manifest.
    VORN_UPDATE_MANIFEST_URL: 'http://127.0.0.1:1/v1/manifest.json',
  };
  return {
    root,
    ...folders,
    env,
    // WebKit's helper processes may still be writing their caches just after the program ended;
    // a folder that cannot be removed yet is left to the system's temporary-file clean-up rather
    // than failing the test that used it.
    remove: () => {
      try {
        fs.rmSync(root, { recursive: true, force: true, maxRetries: 50, retryDelay: 200 });
      } catch (error) {
        console.warn(`could not remove ${root}: ${error.message}`);
      }
    },
  };
}

/**
 * Puts the data on the X clipboard with xclip, which owns it until it is ended (-quiet keeps it in
 * the foreground, ours to end), and waits until the clipboard offers it.
 */
export async function holdClipboard(type, data) {
  const owner = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-quiet'], { stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin.end(data);
  await waitFor(() => {
    try {
      const targets = execFileSync('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { encoding: 'utf8', timeout: 5_000 });
      return targets.split('\n').includes(type);
    } catch {
      return false;
    }
  }, { what: `the clipboard to offer ${type}` });
  return owner;
}

/** Runs the program directly (no driver) and resolves with how it ended. */
export function runProgram(args, { env, timeout = slow } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${binary} ${args.join(' ')} did not end within ${timeout} ms\n${stderr}`));
    }, timeout);
    child.on('error', reject);
    child.on('exit', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr });
    });
  });
}

/** A loopback port that nothing listens on at this moment. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // Already gone.
  }
}

/** The processes whose parent is pid (the program's WebKit web and network processes). */
export function childProcesses(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch {
      // Ended meanwhile.
    }
  }
  return found;
}

/** The resident memory of a process in KiB; 0 once it has ended. */
export function residentKiB(pid) {
  try {
    return Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

/**
 * The anonymous memory of a process in KiB (its heaps, and the pages of libraries it wrote to); 0
 * once it has ended. Unlike the resident or proportional size it does not change with what other
 * programs on the machine map of the same libraries.
 */
export function anonymousKiB(pid) {
  try {
    return Number(/^Anonymous:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

/** True for one of WebKit's processes (web, network, GPU). */
export function isWebKit(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKit');
  } catch {
    return false;
  }
}

function isAlive(pid) {
  try {
    // An ended process that nobody has reaped yet (a zombie) counts as ended.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/**
 * Starts WebKitWebDriver and a session whose browser is the program (with --automation and
 * args), in isolated folders. Resolves once the session exists; call waitForPage() next.
 * Passing the folders of an earlier run (from isolatedFolders) starts the program again on the
 * same data, as a restart does; the caller then removes them. program names another build of
 * the program (an installed package) to start instead of the one under test.
 */
export async function launchApp({ name = 'app', args = [], env = {}, folders: reused, program = binary } = {}) {
  if (!fs.existsSync(program)) throw new Error(`no program at ${program}: build it first (make build)`);
  const folders = reused ?? isolatedFolders(name);
  // The launcher's records of an earlier run must not answer for this one.
  for (const record of fs.readdirSync(folders.state)) fs.rmSync(path.join(folders.state, record), { force: true });
  const port = await freePort();
  const driverLog = [];
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...folders.env, ...env, VORN_E2E_BINARY: program, VORN_E2E_STATE: folders.state },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driver.stdout.on('data', (chunk) => driverLog.push(String(chunk)));
  driver.stderr.on('data', (chunk) => driverLog.push(String(chunk)));
  const driverEnded = new Promise((resolve) => driver.on('exit', resolve));
  const app = new App({ name, folders, driver, driverEnded, driverLog, base: `http://127.0.0.1:${port}` });
  app.ownsFolders = !reused;
  try {
    await waitFor(async () => (await (await fetch(`${app.base}/status`)).json()).value.ready, {
      timeout: slow,
      what: 'WebKitWebDriver',
    });
    const capabilities = {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: launcher, args: ['--automation', ...args] } },
    };
    const session = await app.wd('POST', '/session', { capabilities });
    app.sessionId = session.sessionId;
  } catch (error) {
    await app.close();
    throw new Error(`${error.message}\ndriver output:\n${driverLog.join('')}`);
  }
  return app;
}

export class App {
  constructor({ name, folders, driver, driverEnded, driverLog, base }) {
    Object.assign(this, { name, folders, driver, driverEnded, driverLog, base });
    this.sessionId = null;
    this.ownsFolders = true;
  }

  /** One W3C WebDriver request; resolves with its value or throws with the driver's error. */
  async wd(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      // A request that hangs fails the test instead of stalling the whole run.
      signal: AbortSignal.timeout(slow * 2),
      headers: { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${route} -> ${response.status} ${JSON.stringify(json.value)}`);
    return json.value;
  }

  session(route = '') {
    return `/session/${this.sessionId}${route}`;
  }

  /** Runs a synchronous script in the page (`return ...` gives the value). */
  exec(script, ...args) {
    return this.wd('POST', this.session('/execute/sync'), { script, args });
  }

  /** The WebDriver id of the first element that matches the selector (throws when none does). */
  async find(css) {
    const found = await this.wd('POST', this.session('/element'), { using: 'css selector', value: css });
    return Object.values(found)[0];
  }

  /** Clicks the element with the real pointer, as WebDriver does. */
  async click(css) {
    return this.wd('POST', this.session(`/element/${await this.find(css)}/click`), {});
  }

  /** The text of the first element that matches, or null when there is none. */
  text(css) {
    return this.exec('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
  }

  /** Waits until the first element that matches contains the text. */
  waitForText(css, expected, what = `"${expected}" in ${css}`) {
    return waitFor(async () => (await this.text(css))?.includes(expected), { timeout: slow, what });
  }

  /** Presses the keys together, in order, and releases them in reverse, as a user does. */
  async press(...keys) {
    const actions = [
      ...keys.map((value) => ({ type: 'keyDown', value })),
      ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    await this.wd('POST', this.session('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.wd('DELETE', this.session('/actions'));
  }

  /** True when the focused element matches the selector (and, when given, has exactly this text). */
  focused(css, label = null) {
    return this.exec(
      `const e = document.activeElement;
       return !!e && e.matches(arguments[0]) && (arguments[1] === null || e.textContent.trim() === arguments[1]);`,
      css,
      label,
    );
  }

  /**
   * Presses Tab (Shift+Tab with backwards) until the focused element matches the selector (and
   * label, its exact text, when given), as a keyboard user walks to a control; throws when it is
   * not reached within limit presses.
   */
  async tabTo(css, { label = null, backwards = false, limit = 40 } = {}) {
    for (let presses = 0; presses <= limit; presses += 1) {
      if (await this.focused(css, label)) return;
      await (backwards ? this.press(KEY.SHIFT, KEY.TAB) : this.press(KEY.TAB));
    }
    const at = await this.exec('const e = document.activeElement; return e ? e.outerHTML.slice(0, 200) : null;');
    throw new Error(`Tab did not reach ${css} within ${limit} presses (focus on ${at})`);
  }

  /** Runs an asynchronous script; it finishes by calling `done`, its last argument. */
  execAsync(body, ...args) {
    const script = `const done = arguments[arguments.length - 1]; ${body}`;
    return this.wd('POST', this.session('/execute/async'), { script, args });
  }

  /**
   * Waits until the page has loaded with the bridge in place and its root has drawn. The one-time
   * welcome card, which a fresh profile shows, is acknowledged as a user would unless keepWelcome
   * is set, so that it covers nothing the test looks at.
   */
  async waitForPage({ timeout = slow, keepWelcome = false } = {}) {
    const ready = await waitFor(
      // The static frame of index.html stands in #root until the page's first render replaces it.
      () => this.exec(`const root = document.getElementById('root');
        return document.readyState === "complete" && typeof window.__VORN__ === "object"
          && root?.childElementCount > 0 && !root.querySelector('.boot-frame')`),
      { timeout, what: 'the page with its bridge' },
    );
    if (!keepWelcome) {
      await this.exec(`const button = [...document.querySelectorAll('[role="dialog"] button')]
        .find((candidate) => candidate.textContent.includes('Get Started'));
        button?.click();`);
    }
    this.rememberHelpers();
    return ready;
  }

  // A status-line text lasts two seconds, which a busy machine's polls can miss. From
  // keepStatusTexts() on, the page notes every text its status lines show; statusShown(text) is
  // true once one of them showed it (or shows it now).
  async keepStatusTexts() {
    await this.exec(`if (window.__statusTexts) return;
      const seen = (window.__statusTexts = new Set());
      const note = () => document.querySelectorAll('[role="status"]').forEach((line) => seen.add(line.textContent));
      note();
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  }

  async statusShown(text) {
    return this.exec(`const seen = [...(window.__statusTexts ?? [])];
      document.querySelectorAll('[role="status"]').forEach((line) => seen.push(line.textContent));
      return seen.some((line) => line.includes(arguments[0]));`, text);
  }

  // WebKit's processes outlive the program for a moment (writing their caches); close() waits for
  // them, so they are noted while the program still is their parent.
  rememberHelpers() {
    const pid = this.pid();
    if (!pid) return;
    this.helpers ??= new Set();
    for (const child of childProcesses(pid)) this.helpers.add(child);
  }

  /**
   * Calls window.__VORN__.invoke(cmd, args) in the page. Resolves with { ok, value } and, for a
   * rejection, reasonType (typeof the reason: the bridge rejects with plain strings).
   */
  invoke(cmd, args) {
    return this.execAsync(
      `const [cmd, args] = arguments;
       window.__VORN__.invoke(cmd, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (reason) => done({ ok: false, value: reason instanceof Error ? reason.message : reason,
                            reasonType: reason instanceof Error ? 'Error' : typeof reason }));`,
      cmd,
      args,
    );
  }

  /** Starts recording the event in the page (once per event name). */
  listen(event) {
    return this.execAsync(
      `const [event] = arguments;
       window.__e2eEvents ??= [];
       window.__e2eListening ??= new Set();
       if (window.__e2eListening.has(event)) { done(true); return; }
       window.__e2eListening.add(event);
       window.__VORN__.listen(event, (payload) => window.__e2eEvents.push({ event, payload }))
         .then(() => done(true), (reason) => done(String(reason)));`,
      event,
    );
  }

  /** Payloads of the recorded event, oldest first. */
  events(event) {
    return this.exec(
      'return (window.__e2eEvents ?? []).filter((e) => e.event === arguments[0]).map((e) => e.payload);',
      event,
    );
  }

  /** Waits for the count-th recording of the event (listen() first) and returns its payload. */
  async waitForEvent(event, { count = 1, timeout = 30_000, where = () => true } = {}) {
    const matching = await waitFor(
      async () => {
        const found = (await this.events(event)).filter(where);
        return found.length >= count ? found : null;
      },
      { timeout, what: `event ${event}` },
    );
    return matching[count - 1];
  }

  // ---- The user's hands: keys, the pointer, what the page shows ----

  /** Presses the keys together (in order) and releases them (in reverse), as a user does. */
  async keys(...keys) {
    const actions = [
      ...keys.map((value) => ({ type: 'keyDown', value })),
      ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    await this.wd('POST', this.session('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.wd('DELETE', this.session('/actions'));
  }

  /** Types the text one key at a time into whatever has the focus. */
  async type(text) {
    for (const character of text) await this.keys(character);
  }

  /**
   * Clicks, with the real pointer, the first element matching the selector whose trimmed text
   * starts with text, once there is one.
   */
  async clickText(css, text) {
    await waitFor(
      () => this.exec(`document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
        const found = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim().startsWith(arguments[1]));
        found?.setAttribute('data-e2e-target', '');
        return Boolean(found);`, css, text),
      { what: `"${text}" in ${css}` },
    );
    await this.click('[data-e2e-target]');
  }

  /** Moves the real pointer over the middle of the first element matching the selector. */
  hover(css) {
    return this.pointerOver(css);
  }

  /** Presses and releases the real pointer's right button over the middle of the first match. */
  rightClick(css) {
    return this.pointerOver(css, [{ type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }]);
  }

  /**
   * Moves the real pointer over the middle of the first match, then performs `then` there, in one
   * sequence: releasing the actions forgets where the pointer was.
   */
  async pointerOver(css, then = []) {
    const [x, y] = await this.exec(
      'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];',
      css,
    );
    await this.wd('POST', this.session('/actions'), {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) }, ...then] }],
    });
    await this.wd('DELETE', this.session('/actions'));
  }

  /** Reloads the page, as the desktop layer does after its web process crashed, and waits for it. */
  async reload() {
    await this.exec('window.__e2eOldPage = true; location.reload();');
    await waitFor(
      () => this.exec('return document.readyState === "complete" && !window.__e2eOldPage && typeof window.__VORN__ === "object";'),
      { timeout: slow, what: 'the reloaded page' },
    );
  }

  /** Resolves once the page has painted what it shows now (two animation frames later). */
  paint() {
    return this.execAsync('requestAnimationFrame(() => requestAnimationFrame(() => done(true)))');
  }

  /** Saves a screenshot of the window to tests/e2e/artifacts/<name>.png and returns its path. */
  async screenshot(name) {
    await this.paint();
    // WebDriver answers with the window's next presentation. A page drawn without compositing
    // (no GPU, as under Xvfb) presents only when something changes, so an unchanging page would
    // never be answered: until the answer comes, an invisible change asks for one.
    await this.exec(`window.__e2eNudge = setInterval(() => {
      const style = document.body.style;
      style.outline = style.outline ? '' : '1px solid transparent';
    }, 50);`);
    let shot;
    try {
      shot = await this.wd('GET', this.session('/screenshot'));
    } finally {
      await this.exec(`clearInterval(window.__e2eNudge); document.body.style.outline = '';`);
    }
    const png = Buffer.from(shot, 'base64');
    fs.mkdirSync(artifactsFolder, { recursive: true });
    const file = path.join(artifactsFolder, `${name}.png`);
    fs.writeFileSync(file, png);
    return file;
  }

  windowRect() {
    return this.wd('GET', this.session('/window/rect'));
  }

  setWindowRect(rect) {
    return this.wd('POST', this.session('/window/rect'), rect);
  }

  /**
   * Real X key events (xdotool, through the X server's test extension, as a keyboard sends them)
   * into the program's window, which takes the input focus first: `xdotool('type', '--', 'text')`,
   * `xdotool('key', 'ctrl+slash')`. Characters no key carries are best put on keys first
   * (`bindKeys`).
   */
  xdotool(...args) {
    const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(this.pid())], { encoding: 'utf8', timeout: 10_000 })
      .split('\n')
      .filter(Boolean);
    if (windows.length === 0) throw new Error('xdotool found no window of the program');
    execFileSync('xdotool', ['windowfocus', '--sync', windows[windows.length - 1]], { timeout: 10_000 });
    execFileSync('xdotool', [args[0], '--delay', '40', ...args.slice(1)], { timeout: 60_000 });
  }

  /**
   * Puts the characters (or keysym names: `dead_acute`) on spare keys of the X keyboard, as a
   * keyboard layout carries them: xdotool puts a character that no key carries on a key only for
   * the one press, and a busy program reading the map a moment later loses it. The program reads
   * the new map a moment later too: type one of them until it arrives before relying on them.
   */
  bindKeys(...keys) {
    execFileSync('python3', [path.join(repositoryRoot, 'tests/support/bind_keys.py'), ...keys], { timeout: 10_000 });
  }

  /** The program's process id (the launcher records it when it starts the program). */
  pid() {
    const file = path.join(this.folders.state, 'pid');
    return fs.existsSync(file) ? Number(fs.readFileSync(file, 'utf8')) : null;
  }

  /** When the launcher started the program, in nanoseconds since the epoch (a BigInt). */
  startedNs() {
    return BigInt(fs.readFileSync(path.join(this.folders.state, 'started-ns'), 'utf8').trim());
  }

  /** The program's exit status, or null while it runs. */
  exitStatus() {
    const file = path.join(this.folders.state, 'exit-status');
    return fs.existsSync(file) ? Number(fs.readFileSync(file, 'utf8')) : null;
  }

  /** Waits for the program to end and returns its exit status. */
  async waitForExit({ timeout = 30_000 } = {}) {
    await waitFor(() => this.exitStatus() !== null, { timeout, what: 'the program to end' });
    return this.exitStatus();
  }

  /** Ends the session, the program (if it still runs) and the driver, and removes the folders. */
  async close() {
    this.rememberHelpers();
    if (this.sessionId) {
      await this.wd('DELETE', this.session()).catch(() => {});
      this.sessionId = null;
    }
    const pid = this.pid();
    if (pid) {
      // The driver ends the session's browser; if the program outlived it, end it by its id.
      const ended = () => waitFor(() => !isAlive(pid), { timeout: 10_000, what: 'the program to end' });
      await ended().catch(() => {
        signal(pid, 'SIGTERM');
        return ended().catch(() => signal(pid, 'SIGKILL'));
      });
    }
    for (const helper of this.helpers ?? []) {
      await waitFor(() => !isAlive(helper), { timeout: 30_000 }).catch(() => signal(helper, 'SIGKILL'));
    }
    if (this.driver.exitCode === null && this.driver.signalCode === null) {
      this.driver.kill('SIGTERM');
      await this.driverEnded;
    }
    if (this.ownsFolders && !process.env.VORN_E2E_KEEP) {
      try {
        this.folders.remove();
      } catch (error) {
        // A left-over temporary folder is no failure of the program under test.
        console.warn(`could not remove ${this.folders.root}: ${error.message}`);
      }
    }
  }
}
