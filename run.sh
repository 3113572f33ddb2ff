#!/usr/bin/env bash
# Sets up what is missing, builds and starts Quillory. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Quillory is built (build/quillory), but there is no display to show its window.
Run it from a desktop session, or under a virtual display:
  xvfb-run -a build/quillory
MSG
  exit 1
fi
exec build/quillory "$@"
