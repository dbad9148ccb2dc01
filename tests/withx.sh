#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (1280x1024, 24 bits, 96 dpi), so that
# window tests can run side by side without sharing a display or its keyboard focus.
set -euo pipefail
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
xpid=$!
# The server gets 5 s to end after SIGTERM, then is killed: a stuck server never holds the
# test run.
cleanup() {
  kill "$xpid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 1 200); do
  [ -s "$tmp/display" ] && break
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "withx.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
"$@"
