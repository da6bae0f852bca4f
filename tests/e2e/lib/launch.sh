#!/bin/sh
# The "browser" binary that WebKitWebDriver starts for a session. It runs the real program
# ($VORN_E2E_BINARY) with the driver's arguments and environment, and records in $VORN_E2E_STATE
# when it started, its process id and, once it has ended, its exit status, so that tests can check
# how the program ended.
state="${VORN_E2E_STATE:?VORN_E2E_STATE is not set}"
date +%s%N > "$state/started-ns"
"${VORN_E2E_BINARY:?VORN_E2E_BINARY is not set}" "$@" &
child=$!
echo "$child" > "$state/pid"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
wait "$child"
status=$?
# A trapped signal interrupts wait; wait again until the program has really ended.
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
  status=$?
done
echo "$status" > "$state/exit-status.partial" && mv "$state/exit-status.partial" "$state/exit-status"
exit "$status"
