#!/usr/bin/env python3
"""A stand-in for the claude and codex programs in tests.

The first argument names the program being played (the fake_bin wrappers pass it); the rest are
the program's own arguments. What it does is chosen by environment variables:

  FAKE_AGENT_RECORD   file to write a JSON record of argv, cwd, environment and terminal into
  FAKE_AGENT_INPUT    file to append every input line to (as JSON strings, one a line)
  FAKE_AGENT_MODE     echo (default), keys, widths, altscreen, ink, exit, flood, sleep, raw-ticker, ignore-term, ignore-hangup, orphan,
                      orphan-setsid, trust, utf8-split, print, reply, modes, or "run COMMAND" (runs the
                      shell command COMMAND in its place: a real program in the agent's terminal); in echo mode the line
                      "flood-for S" prints numbered lines for S seconds ("flood-bytes N": about N bytes),
                      then "FLOOD-DONE <count>"; "trickle R S" prints about R bytes a second for
                      S seconds, in ten pieces a second
  FAKE_AGENT_MODE_FILE  file whose text, when it exists, is the mode instead (read at each start)
  FAKE_AGENT_PRINT    text to print (exit, print modes)
  FAKE_AGENT_EXIT     exit status (exit, reply modes; default 0)
  FAKE_AGENT_SIGNAL   signal number to end itself with instead (exit mode)
  FAKE_AGENT_FLOOD_BYTES  bytes to write in flood mode (default 1 MiB)
  FAKE_AGENT_FLOOD_LINE   the line flood mode repeats (UTF-8; a line feed is added)
  FAKE_AGENT_REPLY    reply text for one-shot runs (reply mode)
  FAKE_AGENT_DELAY    seconds to wait before replying (reply mode)
  FAKE_AGENT_PID_FILE file to write the pid of the orphan child into
  FAKE_AGENT_VERSION_EXIT  exit status of "--version" (default 0)
  FAKE_AGENT_ONESHOT_REPLY  when set, a one-shot run (the arguments "-p" and a prompt, nothing
                      else) prints this text and ends, whatever the mode
  FAKE_AGENT_KEYS     file that keys mode appends every byte it reads to
  FAKE_AGENT_BRACKETED  file whose text ("on" or "off") keys mode follows: it asks the terminal for
                      bracketed pastes while it says "on" and prints BRACKETED-ON or BRACKETED-OFF
                      at each change
  FAKE_AGENT_SCREEN   file that altscreen mode writes the rows of its finished screen into (JSON)
  FAKE_AGENT_WIDTHS   file that widths mode writes the measured widths into (JSON)
  FAKE_AGENT_ONESHOT_REPLIES  the same, chosen by the prompt: a JSON object from a text to the
                      reply of the first prompt line that contains it (first match in order)
  FAKE_AGENT_ONESHOT_DELAY  seconds a one-shot run waits before that reply

In echo mode the line "stty" prints what `stty -a` shows of the terminal, then "STTY-DONE".
In echo mode the line "write FILE TEXT" writes TEXT, with each "\\n" made a line feed and a line
feed added, to FILE in the working folder and answers "wrote:FILE", as an agent editing its
worktree does.
"""
import json
import os
import signal
import sys
import time

name = sys.argv[1]
args = sys.argv[2:]
env = os.environ


def out(text):
    os.write(1, text.encode() if isinstance(text, str) else text)


def record():
    path = env.get("FAKE_AGENT_RECORD")
    if not path:
        return
    info = {"program": name, "argv": args, "cwd": os.getcwd(),
            "TERM": env.get("TERM"), "COLORTERM": env.get("COLORTERM"),
            "pid": os.getpid(), "isatty": os.isatty(0)}
    if os.isatty(0):
        size = os.get_terminal_size(0)
        info["rows"], info["cols"] = size.lines, size.columns
        info["modes"] = terminal_modes()
        info["session_leader"] = os.getsid(0) == os.getpid()
        info["foreground"] = os.tcgetpgrp(0) == os.getpgrp()
        try:
            os.close(os.open("/dev/tty", os.O_RDWR))
            info["controlling_tty"] = True
        except OSError:
            info["controlling_tty"] = False
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(info, f)
    os.replace(tmp, path)


def terminal_modes():
    """The terminal's mode flags that programs rely on, by their stty names."""
    import termios
    iflag, oflag, cflag, lflag, _, _, cc = termios.tcgetattr(0)
    # Linux's IUTF8, which Python's termios does not name.
    flags = {"iutf8": (iflag, getattr(termios, "IUTF8", 0o40000)), "icrnl": (iflag, termios.ICRNL),
             "opost": (oflag, termios.OPOST), "onlcr": (oflag, termios.ONLCR),
             "echo": (lflag, termios.ECHO), "icanon": (lflag, termios.ICANON),
             "isig": (lflag, termios.ISIG), "cs8": (cflag & termios.CSIZE, termios.CS8)}
    modes = {name: (value & bit) == bit for name, (value, bit) in flags.items()}
    modes["erase"] = ord(cc[termios.VERASE]) if isinstance(cc[termios.VERASE], bytes) else cc[termios.VERASE]
    return modes


def note_input(line):
    path = env.get("FAKE_AGENT_INPUT")
    if path:
        with open(path, "a") as f:
            f.write(json.dumps(line) + "\n")


def echo_loop():
    out("READY\r\n")
    for line in sys.stdin:
        line = line.rstrip("\n")
        note_input(line)
        if line == "size":
            size = os.get_terminal_size(0)
            out("size:%dx%d\r\n" % (size.lines, size.columns))
        elif line == "stty":
            import subprocess
            shown = subprocess.run(["stty", "-a"], stdin=0, capture_output=True, text=True).stdout
            out(shown.replace("\n", "\r\n") + "STTY-DONE\r\n")
        elif line == "exit":
            sys.exit(0)
        elif line.startswith("write "):
            write_file(line)
        elif line.startswith("flood-for "):
            flood_for(seconds=float(line.split()[1]))
        elif line.startswith("trickle "):
            _, rate, seconds = line.split()
            trickle(int(rate), float(seconds))
        elif line.startswith("flood-bytes "):
            flood_for(size=int(line.split()[1]))
        else:
            out("got:%s\r\n" % line)


def write_file(line):
    _, file, text = (line.split(" ", 2) + [""])[:3]
    with open(file, "w") as f:
        f.write(text.replace("\\n", "\n") + "\n")
    out("wrote:%s\r\n" % file)


def oneshot_reply(prompt):
    """The scripted reply to a one-shot prompt, or None when none is scripted."""
    if "FAKE_AGENT_ONESHOT_REPLIES" in env:
        first_line = prompt.split("\n", 1)[0]
        for text, reply in json.loads(env["FAKE_AGENT_ONESHOT_REPLIES"]).items():
            if text in first_line:
                return reply
    return env.get("FAKE_AGENT_ONESHOT_REPLY")


def flood_for(seconds=None, size=None):
    """Prints numbered lines without pause for that long (or about that many bytes), then
    FLOOD-DONE with the count."""
    end = time.time() + seconds if seconds is not None else None
    count = 0
    written = 0
    while (end is None or time.time() < end) and (size is None or written < size):
        block = "".join("flood line %08d 0123456789abcdefghijklmnopqrstuvwxyz\r\n" % (count + i) for i in range(256))
        out(block)
        count += 256
        written += len(block)
    out("FLOOD-DONE %d\r\n" % count)


def record_keys():
    """Raw mode: every byte the terminal sends is appended to FAKE_AGENT_KEYS as it was read, so a
    test sees exactly what a key or a paste produced. A read is answered with its size on screen."""
    import select
    import tty
    tty.setraw(0)
    keys = env["FAKE_AGENT_KEYS"]
    switch = env.get("FAKE_AGENT_BRACKETED")
    bracketed = None
    out("KEYS-READY\r\n")
    while True:
        if switch:
            try:
                with open(switch) as f:
                    wanted = f.read().strip() == "on"
            except OSError:
                wanted = False
            if wanted != bracketed:
                bracketed = wanted
                out("\x1b[?2004h" if wanted else "\x1b[?2004l")
                out("BRACKETED-ON\r\n" if wanted else "BRACKETED-OFF\r\n")
        if not select.select([0], [], [], 0.05)[0]:
            continue
        data = os.read(0, 4096)
        if not data:
            return
        with open(keys, "ab") as f:
            f.write(data)
        out("read %d\r\n" % len(data))


def cursor_column():
    """Asks the terminal where the cursor is (a cursor-position report) and answers its column."""
    out("\x1b[6n")
    reply = b""
    while not reply.endswith(b"R"):
        reply += os.read(0, 1)
    return int(reply[reply.rindex(b";") + 1:-1])


# Texts and the columns a program lays them out in (as string-width and wcwidth with grapheme
# clusters count them): wide characters, emoji with and without a presentation selector, skin
# tones, joined sequences, flags and combining accents.
WIDTH_SAMPLES = ["a", "\u00e9", "e\u0301", "\u6f22", "\U0001f389", "\u2705", "\u26a1", "\u231a",
                 "\u2764\ufe0f", "\U0001f44d\U0001f3fd", "\U0001f468\u200d\U0001f469\u200d\U0001f467",
                 "\U0001f1eb\U0001f1f7"]


def measure_widths():
    """Raw mode: prints each sample at the start of a line and measures how far the cursor moved,
    then draws a box around a line of emoji whose right border must stand in one column."""
    import tty
    tty.setraw(0)
    widths = {}
    for sample in WIDTH_SAMPLES:
        out("\r\x1b[2K")
        out(sample)
        widths[sample] = cursor_column() - 1
    out("\r\x1b[2K")
    # Each 13 columns wide as programs count them.
    inside = ["\U0001f389 done \u2705   ", "plain text   ", "\u26a1\u231a\U0001f44d\U0001f3fd  x    "]
    out("\u256d" + "\u2500" * 15 + "\u256e\r\n")
    for line in inside:
        out("\u2502 " + line + " \u2502\r\n")
    out("\u2570" + "\u2500" * 15 + "\u256f\r\n")
    tmp = env["FAKE_AGENT_WIDTHS"] + ".tmp"
    with open(tmp, "w") as f:
        json.dump(widths, f)
    os.replace(tmp, env["FAKE_AGENT_WIDTHS"])
    out("WIDTHS-DONE\r\n")
    while os.read(0, 1024):
        pass


def alternate_screen():
    """A full-screen program: on the alternate screen a header, a footer and a scrolling middle.
    "s" streams about 3 MB of numbered lines through the middle, then writes the rows of its
    finished screen to FAKE_AGENT_SCREEN; "q" leaves the alternate screen as a quit key does."""
    import tty
    tty.setraw(0)
    size = os.get_terminal_size(0)
    rows, cols = size.lines, size.columns
    middle = []

    def draw(header):
        out("\x1b[1;1H\x1b[2K" + header[:cols] + "\x1b[%d;1H\x1b[2K" % rows + "FOOTER q quits"[:cols])
        out("\x1b[%d;1H" % (rows - 1))

    out("\x1b[?1049h\x1b[H\x1b[2J\x1b[2;%dr" % (rows - 1))
    draw("HEADER ready")
    while True:
        key = os.read(0, 1)
        if not key or key == b"q":
            break
        if key != b"s":
            continue
        draw("HEADER streaming")
        count, sent, block = 0, 0, []
        while sent < 3 * 1024 * 1024:
            line = ("stream line %07d " % count + "abcdefghijklmnopqrstuvwxyz" * 3)[: cols - 1]
            block.append("\r\n" + line)
            middle.append(line)
            count += 1
            if len(block) == 512:
                text = "".join(block)
                out(text)
                sent += len(text)
                block = []
                del middle[: -(rows - 2)]
        out("".join(block))
        del middle[: -(rows - 2)]
        draw("HEADER done %d" % count)
        screen = ["HEADER done %d" % count] + middle + ["FOOTER q quits"]
        tmp = env["FAKE_AGENT_SCREEN"] + ".tmp"
        with open(tmp, "w") as f:
            json.dump(screen, f)
        os.replace(tmp, env["FAKE_AGENT_SCREEN"])
    out("\x1b[r\x1b[?1049l")
    out("LEFT\r\n")
    while os.read(0, 1024):
        pass


def trickle(rate, seconds):
    """Prints numbered lines at about rate bytes a second for that long, then TRICKLE-DONE."""
    end = time.time() + seconds
    count = 0
    while time.time() < end:
        piece, size = [], 0
        while size < rate / 10:
            line = "trickle line %08d 0123456789abcdefghijklmnopqrstuvwxyz\r\n" % count
            piece.append(line)
            size += len(line)
            count += 1
        out("".join(piece))
        time.sleep(0.1)
    out("TRICKLE-DONE %d\r\n" % count)


def ink_frames():
    """Draws below its prompt as an Ink program does: a box as wide as the terminal, erased at each
    change of size by the count of rows it drew (cursor up and erase line), then drawn again."""
    import signal as signals
    import tty
    tty.setraw(0)
    drawn = [0]

    def draw(*_):
        cols = os.get_terminal_size(0).columns
        erase = "\x1b[2K" + "\x1b[1A\x1b[2K" * (drawn[0] - 1) + "\x1b[G" if drawn[0] else ""
        lines = ["\u256d" + "\u2500" * (cols - 2) + "\u256e",
                 "\u2502 ink frame " + str(cols).ljust(cols - 13) + "\u2502",
                 "\u2570" + "\u2500" * (cols - 2) + "\u256f"]
        out(erase + "\r\n".join(lines))
        drawn[0] = len(lines)

    out("INK-START\r\n")
    draw()
    signals.signal(signals.SIGWINCH, draw)
    while True:
        try:
            if not os.read(0, 1024):
                return
        except InterruptedError:
            continue


def screen_modes():
    """Sets the modes a full-screen program sets (a scroll region between a header and a footer,
    origin mode, mouse reports in SGR encoding, application cursor keys and keypad, bracketed
    paste, a hidden bar cursor, insert mode, no wrapping, a title), then prints MODES-READY and
    appends every byte it reads to FAKE_AGENT_KEYS (raw mode). A read of "1" alone feeds a line at
    the bottom of the scroll region; "2" asks the terminal for its modes (DECRQM, then the scroll
    region by DECRQSS): the answers arrive as input."""
    import tty
    tty.setraw(0)
    rows = os.get_terminal_size(0).lines
    out("\x1b[2J\x1b[HHEADER\x1b[%d;1HFOOTER\x1b[2;%dr\x1b[?6h\x1b[1;1Hfirst" % (rows, rows - 1))
    out("\x1b[?1000h\x1b[?1006h\x1b[?1h\x1b=\x1b[?2004h\x1b[?25l\x1b[5 q\x1b[4h\x1b[?7l\x1b]0;MODES-TITLE\x07")
    out("\x1b[2;1HMODES-READY")
    asks = "".join("\x1b[?%d$p" % mode for mode in (1, 6, 7, 25, 66, 1000, 1006, 2004))
    actions = {b"1": "\x1b[%d;1H\nfed" % (rows - 2), b"2": asks + "\x1b[4$p\x1bP$qr\x1b\\"}
    while True:
        data = os.read(0, 4096)
        if not data:
            return
        with open(env["FAKE_AGENT_KEYS"], "ab") as f:
            f.write(data)
        if data in actions:
            out(actions[data])


def orphan(escape_group):
    pid = os.fork()
    if pid == 0:
        if escape_group:
            os.setsid()
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        time.sleep(120)
        os._exit(0)
    if env.get("FAKE_AGENT_PID_FILE"):
        with open(env["FAKE_AGENT_PID_FILE"], "w") as f:
            f.write(str(pid))
    out("ORPHANED\r\n")
    os._exit(0)


def main():
    if args == ["--version"]:
        print("%s 0.0.0-fake" % name)
        sys.exit(int(env.get("FAKE_AGENT_VERSION_EXIT", "0")))
    record()
    if len(args) == 2 and args[0] == "-p" and oneshot_reply(args[1]) is not None:
        time.sleep(float(env.get("FAKE_AGENT_ONESHOT_DELAY", "0")))
        sys.stdout.write(oneshot_reply(args[1]))
        sys.stdout.flush()
        sys.exit(0)
    mode = env.get("FAKE_AGENT_MODE", "echo")
    if env.get("FAKE_AGENT_MODE_FILE") and os.path.exists(env["FAKE_AGENT_MODE_FILE"]):
        with open(env["FAKE_AGENT_MODE_FILE"]) as f:
            mode = f.read().strip()
    if mode.startswith("run "):
        os.execvp("sh", ["sh", "-c", mode[4:]])
    elif mode == "echo":
        echo_loop()
    elif mode == "keys":
        record_keys()
    elif mode == "widths":
        measure_widths()
    elif mode == "altscreen":
        alternate_screen()
    elif mode == "ink":
        ink_frames()
    elif mode == "modes":
        screen_modes()
    elif mode == "exit":
        out(env.get("FAKE_AGENT_PRINT", "bye\r\n"))
        if env.get("FAKE_AGENT_SIGNAL"):
            os.kill(os.getpid(), int(env["FAKE_AGENT_SIGNAL"]))
        sys.exit(int(env.get("FAKE_AGENT_EXIT", "0")))
    elif mode == "print":
        out(env.get("FAKE_AGENT_PRINT", ""))
        echo_loop()
    elif mode == "flood":
        total = int(env.get("FAKE_AGENT_FLOOD_BYTES", str(1 << 20)))
        # Lines end in a bare line feed, which the terminal turns into CR LF.
        line = b"0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456\n"
        if "FAKE_AGENT_FLOOD_LINE" in env:
            line = env["FAKE_AGENT_FLOOD_LINE"].encode("utf-8") + b"\n"
        chunk = line * 64
        sent = 0
        while sent < total:
            piece = chunk[: total - sent]
            os.write(1, piece)
            sent += len(piece)
        out("FLOOD-END\n")
    elif mode == "sleep":
        out("SLEEPING\r\n")
        time.sleep(600)
    elif mode == "raw-ticker":
        # Raw mode: input is no longer dropped once the line buffer is full, so a program that
        # never reads really does stop taking input.
        import tty
        tty.setraw(0)
        for i in range(12000):
            out("tick %d\r\n" % i)
            time.sleep(0.05)
    elif mode in ("ignore-term", "ignore-hangup"):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if mode == "ignore-hangup":
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        out("IGNORING\r\n")
        time.sleep(600)
    elif mode in ("orphan", "orphan-setsid"):
        orphan(mode == "orphan-setsid")
    elif mode == "trust":
        out("Do you trust the files in this folder?\r\n\x1b[36m> 1. Yes, I tru")
        time.sleep(0.3)
        out("st this folder\x1b[0m\r\n  2. No, exit\r\n")
        out("again: Yes, I trust this folder\r\n")
        echo_loop()
    elif mode == "utf8-split":
        os.write(1, b"split:\xf0\x9f")
        time.sleep(0.3)
        os.write(1, b"\x98\x80:done\r\n")
        echo_loop()
    elif mode == "reply":
        time.sleep(float(env.get("FAKE_AGENT_DELAY", "0")))
        sys.stdout.write(env.get("FAKE_AGENT_REPLY", ""))
        sys.stdout.flush()
        sys.exit(int(env.get("FAKE_AGENT_EXIT", "0")))
    else:
        sys.stderr.write("unknown FAKE_AGENT_MODE %s\n" % mode)
        sys.exit(2)


main()
