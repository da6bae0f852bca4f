#!/usr/bin/env python3
"""A stand-in for the gh and glab programs in tests.

The first argument names the program being played (the fake_bin wrappers pass it); the rest are
the program's own arguments. Every call but "--version" appends one JSON line to FAKE_FORGE_LOG
(when set) with the arguments, the working folder, what stdin is, whether the program leads its
own session and can open a terminal, and the environment variables that shape its output.

  FAKE_FORGE_MODE       ok (default): create prints the new pull request's address
                        exists: create fails saying the pull request already exists
                        fail: create fails with FAKE_FORGE_ERROR (a fixed text by default)
                        hang: create sleeps for ten minutes
  FAKE_FORGE_URL        the address create prints (default: one ending in 42 for gh, 7 for glab)
  FAKE_FORGE_VIEW_URL   the address "gh pr view" prints
  FAKE_FORGE_VIEW_EXIT  the exit status of "gh pr view" (default 0)
"""
import json
import os
import sys
import time

name = sys.argv[1]
args = sys.argv[2:]
env = os.environ


def record():
    path = env.get("FAKE_FORGE_LOG")
    if not path:
        return
    try:
        os.close(os.open("/dev/tty", os.O_RDWR))
        tty = True
    except OSError:
        tty = False
    info = {"program": name, "argv": args, "cwd": os.getcwd(),
            "stdin": os.readlink("/proc/self/fd/0"),
            "session_leader": os.getsid(0) == os.getpid(), "tty": tty,
            "LC_ALL": env.get("LC_ALL"), "NO_COLOR": env.get("NO_COLOR"),
            "GIT_TERMINAL_PROMPT": env.get("GIT_TERMINAL_PROMPT")}
    with open(path, "a") as f:
        f.write(json.dumps(info) + "\n")


if args == ["--version"]:
    print("%s version 0.0.0 (fake)" % name)
    sys.exit(0)

record()
mode = env.get("FAKE_FORGE_MODE", "ok")
creating = args[:2] in (["pr", "create"], ["mr", "create"])

if name == "gh" and args[:2] == ["pr", "view"]:
    print(env.get("FAKE_FORGE_VIEW_URL", "https://github.com/vorn-test/repo/pull/7"))
    sys.exit(int(env.get("FAKE_FORGE_VIEW_EXIT", "0")))

if not creating:
    sys.stderr.write("fake %s: unexpected arguments %r\n" % (name, args))
    sys.exit(2)

if mode == "hang":
    time.sleep(600)
    sys.exit(0)
if mode == "fail":
    sys.stderr.write(env.get("FAKE_FORGE_ERROR", "HTTP 422: Validation Failed\n"))
    sys.exit(1)
if mode == "exists" and name == "gh":
    sys.stderr.write('a pull request for branch "%s" into branch "%s" already exists:\n'
                     "https://github.com/vorn-test/repo/pull/7\n" % (args[5], args[3]))
    sys.exit(1)

if name == "gh":
    print(env.get("FAKE_FORGE_URL", "https://github.com/vorn-test/repo/pull/42"))
else:
    print("\nCreating merge request for %s into %s in vorn-test/repo\n" % (args[5], args[3]))
    print(env.get("FAKE_FORGE_URL", "https://gitlab.com/vorn-test/repo/-/merge_requests/7"))
