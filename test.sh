#!/usr/bin/env bash
# Installs what is missing, builds Taldor with its tests and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
# Ninja starts a target's compiles as soon as their own inputs exist (Make waits for the libraries
# a target links): a new build folder uses it; an existing one keeps the generator it was made with.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
BUILD_DIR=${BUILD_DIR:-build}
# A unity build (sources compiled in batches of 16) parses the shared headers and instantiates
# the shared templates once per batch instead of once per source: the clean build takes about
# half the time. Sources are written so that they can share a batch. The benchmarks are no
# tests; ./run.sh and any default configuration build them.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DTALDOR_WERROR=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DTALDOR_BUILD_BENCH=OFF ${TALDOR_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
# tuf-js, the independent TUF client that checks the update fixtures and a published repository,
# needs Node 20 or newer and its npm packages (pinned in package-lock.json); without them those
# two tests are skipped.
if command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)' &&
  [ ! -d tools/tuf-fixtures/node_modules ]; then
  (cd tools/tuf-fixtures && timeout 300 npm ci --no-audit --no-fund --silent) ||
    echo "npm ci failed: the tuf-js checks will be skipped" >&2
fi
export QT_QPA_PLATFORM=offscreen
# Most test time is spent waiting on the local service and on child processes, not computing:
# two tests per core keep the cores busy.
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(( $(nproc) * 2 ))"
