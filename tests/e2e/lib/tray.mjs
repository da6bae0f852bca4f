// The program's tray icon as a tray host sees it: the StatusNotifierItem and its menu that
// libayatana-appindicator exports on the session bus, reached with gdbus. The title carries the
// tooltip text; menu items are clicked through the com.canonical.dbusmenu interface.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);
const itemPath = '/org/ayatana/NotificationItem/vorn';

async function gdbus(...args) {
  const { stdout } = await run('gdbus', ['call', '--session', ...args], { encoding: 'utf8' });
  return stdout.trim();
}

const busCall = (method, ...args) =>
  gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', `org.freedesktop.DBus.${method}`, ...args);

export class Tray {
  constructor(busName) {
    this.busName = busName;
  }

  /** Finds the bus connection of the program with process id pid. */
  static async of(pid) {
    const names = (await busCall('ListNames')).match(/':[0-9.]+'/g).map((quoted) => quoted.slice(1, -1));
    for (const name of names) {
      const owner = await busCall('GetConnectionUnixProcessID', name).catch(() => '');
      if (owner === `(uint32 ${pid},)`) {
        const tray = new Tray(name);
        if (await tray.title().then(() => true, () => false)) return tray;
      }
    }
    return null;
  }

  /** The indicator's title, which carries the tooltip text. */
  async title() {
    const reply = await gdbus('--dest', this.busName, '--object-path', itemPath, '--method',
      'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Title');
    return /^\(<'(.*)'>,\)$/.exec(reply)[1];
  }

  /** The menu's items, in order: [{ id, label }]. */
  async menu() {
    const layout = await gdbus('--dest', this.busName, '--object-path', `${itemPath}/Menu`, '--method',
      'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]');
    return [...layout.matchAll(/<\((\d+), \{[^}]*'label': <'([^']*)'>/g)].map((m) => ({ id: Number(m[1]), label: m[2] }));
  }

  /** Clicks the menu item with this label, as a tray host does. */
  async click(label) {
    const item = (await this.menu()).find((entry) => entry.label === label);
    if (!item) throw new Error(`no tray menu item ${label}`);
    await gdbus('--dest', this.busName, '--object-path', `${itemPath}/Menu`, '--method',
      'com.canonical.dbusmenu.Event', String(item.id), 'clicked', '<0>', '0');
  }
}
