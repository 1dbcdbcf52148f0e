#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Safe to run again: only what changed is rebuilt.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

corvell_install_packages

BUILD_DIR="${BUILD_DIR:-build}"
corvell_configure "$BUILD_DIR" Release
cmake --build "$BUILD_DIR"

# Each benchmark once, briefly, so they keep working. Their figures are
# read from a real run, not from here. The editor's benchmarks open
# windows, so each runs on a display of its own, never the user's.
# The idle editor's is timed in whole seconds; one is enough here.
export EDITOR_IDLE_SECONDS=1
for bench in "$BUILD_DIR"/bench/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    xvfb-run -a -s "-screen 0 1920x1200x24" "$bench" --benchmark_min_time=0.001 > "$BUILD_DIR/$(basename "$bench").log" 2>&1 \
        || { cat "$BUILD_DIR/$(basename "$bench").log"; exit 1; }
done

# gui tests need a display; the rest run there too, so one summary closes
# the run. The suite runs on the machine as a user who has installed the
# plug-in, its factory content and libvq has it, with a Music folder full
# of presets (scripts/as-installed.sh): no test may read any of it.
root="$(pwd)"
cd "$BUILD_DIR"
jobs="$(nproc)"
"$root/scripts/as-installed.sh" . \
    xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j "$jobs" --timeout 600
