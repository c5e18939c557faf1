#!/usr/bin/env bash
# The tests labelled "concurrency" (registries, task lists, plug-in loading
# and unloading, the server's stop, ...) under ThreadSanitizer, in a build
# folder of its own; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=build-tsan
JOBS=${JOBS:-$(nproc)}
# CLucene destroys its own mutexes while they are held (at exit, and when a
# searcher closes), orders its own locks both ways and holds more of them at
# once than the lock-order detector can track; none of that is ours to fix,
# so neither is reported. Data races are.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 report_destroy_locked=0 detect_deadlocks=0 suppressions=$PWD/scripts/tsan-suppressions.txt"
cmake -S . -B "$BUILD" -G Ninja -DKELDO_SANITIZE=thread >/dev/null
# The layout runs built tools (the spelling dictionary over CLucene); they are
# not what this run checks, so their reports are not printed there.
if ! { cmake --build "$BUILD" -j "$JOBS" && TSAN_OPTIONS="report_bugs=0" cmake --build "$BUILD" --target root; } \
  >"$BUILD/build.log" 2>&1; then
  grep -E 'error|Error' "$BUILD/build.log" | head -n 40
  exit 1
fi
(cd "$BUILD" && ctest -j "$JOBS" -L concurrency --output-on-failure --timeout 600)
