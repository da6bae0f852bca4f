// xterm.js and its add-ons, loaded when the first terminal mounts: the page's first paint does not
// wait for them. Once loaded they stay, so later terminals open at once.
export interface TerminalModules {
  Terminal: typeof import('@xterm/xterm').Terminal;
  FitAddon: typeof import('@xterm/addon-fit').FitAddon;
  SerializeAddon: typeof import('@xterm/addon-serialize').SerializeAddon;
  UnicodeGraphemesAddon: typeof import('@xterm/addon-unicode-graphemes').UnicodeGraphemesAddon;
}

let loaded: TerminalModules | null = null;
let loading: Promise<TerminalModules> | null = null;

/** The modules when they are already here, else null. */
export function loadedTerminalModules(): TerminalModules | null {
  return loaded;
}

/** Loads the modules once; a failed load is tried again by the next caller. */
export function loadTerminalModules(): Promise<TerminalModules> {
  loading ??= Promise.all([
    import('@xterm/xterm'),
    import('@xterm/addon-fit'),
    import('@xterm/addon-serialize'),
    import('@xterm/addon-unicode-graphemes'),
    import('@xterm/xterm/css/xterm.css'),
  ]).then(
    ([xterm, fit, serialize, unicode]) =>
      (loaded = {
        Terminal: xterm.Terminal,
        FitAddon: fit.FitAddon,
        SerializeAddon: serialize.SerializeAddon,
        UnicodeGraphemesAddon: unicode.UnicodeGraphemesAddon,
      }),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}
