#!/usr/bin/env bash
# End-to-end tests: WebKitWebDriver drives the real program in a virtual display.
# QUILLORY_BIN picks the binary (default build/quillory); screenshots and logs go to
# the binary's build folder under e2e/.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN=${QUILLORY_BIN:-build/quillory}
if [ ! -x "$BIN" ]; then
  echo "end-to-end: no program at $BIN (build first, or set QUILLORY_BIN)" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
BIN=$(realpath "$BIN")
export QUILLORY_E2E_OUT=${QUILLORY_E2E_OUT:-$(dirname "$BIN")/e2e}
mkdir -p "$QUILLORY_E2E_OUT"
# Without a session bus GTK and WebKit would start helpers that outlive the run.
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/shell.e2e.mjs "$BIN" "$@"
