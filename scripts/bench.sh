#!/usr/bin/env bash
# Builds the benchmarks (they are outside the default build) and prints every speed
# figure as a ratio against its reference, each pair run in turn within one run, with the
# machine's load average before and after. Figures: project search against ripgrep,
# read_file into the page against the floor program and iconv, the GTK main loop's
# longest stall during those reads, typing latency against plain CodeMirror (with no
# extensions and with its stock Markdown), start-up against a bare window, and WebDAV sync
# against rclone copy/check over rclone serve webdav. BUILD_DIR
# defaults to build/; ROUNDS sets how many times each pair runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${ROUNDS:-7}
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S core -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j4 --target quillory search_bench sync_bench read_floor main_loop_probe bare_window >/dev/null

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "load average before: $(load) ($(nproc) cores)"

bench_search() {
  "$BUILD_DIR/search_bench" "$ROUNDS" | tee -a "$figures" | grep -v '^figure'
}

bench_sync() {  # a few rounds: each uploads 2000 files several times over
  "$BUILD_DIR/sync_bench" 3 | tee -a "$figures" | grep -v '^figure'
}

bench_read_file() {
  xvfb-run -a -s "-screen 0 1600x1000x24" node core/bench/read_file_page_bench.mjs \
    "$BUILD_DIR/quillory" "$BUILD_DIR/read_floor" "$(realpath "$BUILD_DIR/libmain_loop_probe.so")" "$ROUNDS" | tee -a "$figures" | grep -v '^figure'
}

bench_typing() {  # keystroke to next painted frame against plain CodeMirror in the same window
  xvfb-run -a -s "-screen 0 1600x1000x24" node core/bench/typing_bench.mjs \
    "$BUILD_DIR/quillory" "$ROUNDS" | tee -a "$figures" | grep -v '^figure'
}
bench_startup() {
  xvfb-run -a -s "-screen 0 1600x1000x24" node core/bench/startup_bench.mjs \
    "$BUILD_DIR/quillory" "$ROUNDS" "$BUILD_DIR/bare_window" | tee -a "$figures" | grep -v '^figure'
}

bench_search
bench_read_file
bench_typing
bench_startup
bench_sync

echo "load average after:  $(load)"
echo
printf '%-52s %12s   %-28s %12s %8s %6s\n' figure ours reference reference ratio goal
grep '^figure' "$figures" | while IFS='|' read -r _ name ours ref ref_ms ratio goal; do
  printf '%-52s %12s   %-28s %12s %8s %6s\n' "$(echo $name)" "$(echo $ours)" "$(echo $ref)" "$(echo $ref_ms)" "$(echo $ratio)" "$(echo $goal)"
done
