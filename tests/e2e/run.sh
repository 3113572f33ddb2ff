#!/usr/bin/env bash
# End-to-end tests: WebKitWebDriver drives the real program in a virtual display. Runs
# every tests/e2e/*.e2e.mjs (or the files given) and sums their results.
# QUILLORY_BIN picks the binary (default build/quillory); screenshots go to the binary's
# build folder under e2e/.
set -uo pipefail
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

files=("$@")
if [ ${#files[@]} -eq 0 ]; then files=(tests/e2e/*.e2e.mjs); fi

passed=0
failed=0
for f in "${files[@]}"; do
  echo "-- $f"
  log=$(mktemp)
  timeout 300 xvfb-run -a -s "-screen 0 1600x1000x24" node "$f" "$BIN" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1)
  rm -f "$log"
  if [ -n "$summary" ]; then
    passed=$((passed + ${summary%% passed*}))
    f_failed=${summary#*passed, }
    failed=$((failed + ${f_failed%% failed}))
  fi
  # A file that ends badly without its own count still counts as one failure.
  if [ "$status" -ne 0 ] && { [ -z "$summary" ] || [ "${f_failed%% failed}" = 0 ]; }; then
    echo "$f ended with status $status"
    failed=$((failed + 1))
  fi
done
echo "end-to-end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
