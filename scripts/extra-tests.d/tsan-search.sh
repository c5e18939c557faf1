#!/usr/bin/env bash
# Searches on nine threads under ThreadSanitizer: eight search two generated
# libraries with highlighting while a ninth checks the index folders and
# builds sort XML. A build folder of its own; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=build-tsan-search
JOBS=${JOBS:-$(nproc)}
# Data races only: CLucene frees locks of its own while holding them and,
# closing a searcher, holds more than the 64 locks ThreadSanitizer's
# deadlock detector can follow (its check then fails), all on one thread.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 report_destroy_locked=0 detect_deadlocks=0 ${TSAN_OPTIONS:-}"
cmake -S . -B "$BUILD" -G Ninja -DKELDO_SANITIZE=thread >/dev/null
if ! cmake --build "$BUILD" -j "$JOBS" --target test_search_concurrency >"$BUILD/build.log" 2>&1; then
  grep -E 'error|Error' "$BUILD/build.log" | head -n 40
  exit 1
fi
"$BUILD/bin/test_search_concurrency" --gtest_brief=1
