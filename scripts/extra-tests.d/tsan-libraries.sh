#!/usr/bin/env bash
# The library registries' concurrency test under ThreadSanitizer, in a build
# directory of its own; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=build-tsan
cmake -S . -B "$BUILD" -G Ninja -DKELDO_SANITIZE=thread >/dev/null
if ! cmake --build "$BUILD" --target test_libraries >"$BUILD/tsan-libraries-build.log" 2>&1; then
  cat "$BUILD/tsan-libraries-build.log"
  exit 1
fi
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  "$BUILD/bin/test_libraries" --gtest_filter='RegistryConcurrency.*'
