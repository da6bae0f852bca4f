#!/usr/bin/env python3
"""A stand-in for the claude and codex programs in tests.

The first argument names the program being played (the fake_bin wrappers pass it); the rest are
the program's own arguments. What it does is chosen by environment variables:

  FAKE_AGENT_RECORD   file to write a JSON record of argv, cwd, environment and terminal into
  FAKE_AGENT_INPUT    file to append every input line to (as JSON strings, one a line)
  FAKE_AGENT_MODE     echo (default), exit, flood, sleep, raw-ticker, ignore-term, ignore-hangup, orphan,
                      orphan-setsid, trust, utf8-split, print, reply; in echo mode the line
                      "flood-for S" prints numbered lines for S seconds ("flood-bytes N": about N bytes),
                      then "FLOOD-DONE <count>"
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
  FAKE_AGENT_ONESHOT_REPLIES  the same, chosen by the prompt: a JSON object from a text to the
                      reply of the first prompt line that contains it (first match in order)
  FAKE_AGENT_ONESHOT_DELAY  seconds a one-shot run waits before that reply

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
        elif line == "exit":
            sys.exit(0)
        elif line.startswith("write "):
            write_file(line)
        elif line.startswith("flood-for "):
            flood_for(seconds=float(line.split()[1]))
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
    if mode == "echo":
        echo_loop()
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
