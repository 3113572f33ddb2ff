#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: the core's (CTest), the front
# end's (vitest) and the end-to-end tests in the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh

# No session bus: keep GTK and WebKit from starting helper daemons that outlive the tests.
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1

status=0
echo "== core tests"
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1
echo "== front-end tests"
(cd ui && npx vitest run) || status=1
if [ -x tests/e2e/run.sh ]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh || status=1
fi
exit $status
