#!/usr/bin/env bash
# Installs what is missing, builds Taldor, starts the local KOLVEX service with demo data,
# prepares a program folder (run/) whose config.ini points at it and starts the program.
# The service stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
# A new build folder uses Ninja, as in test.sh.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TALDOR_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

RUN_DIR=${TALDOR_RUN_DIR:-run}
mkdir -p "$RUN_DIR"
# The program keeps config.ini, log.txt and backups/ beside its executable.
# The program reads legacy .xls workbooks with taldor-xls-reader, which must lie beside it.
PROGRAM_FILES=(taldor taldor-xls-reader)
for file in "${PROGRAM_FILES[@]}"; do
  cp "$BUILD_DIR/bin/$file" "$RUN_DIR/$file"
done

SERVICE_PID=""
cleanup() {
  if [ -n "$SERVICE_PID" ]; then
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The update repository of this run, made with the maker's tool: its key stays in
# run/update-key/ (outside the repository), and it holds this build as the newest version, so
# the program finds itself up to date. The program trusts its root through run/root.json.
UPDATE_REPO="$RUN_DIR/update-repository"
UPDATE_KEY="$RUN_DIR/update-key/key.json"
PUBLISH="$BUILD_DIR/bin/publish-update"
# The demo program keeps its update client's state (the trusted root of this run's repository)
# in a home folder of its own, run/home/.taldor, so that it never touches the ~/.taldor of a real
# installation, whose root belongs to the maker's repository.
DEMO_HOME="$(cd "$RUN_DIR" && pwd)/home"
if [ ! -f "$UPDATE_KEY" ] || [ ! -f "$UPDATE_REPO/metadata/1.root.json" ]; then
  rm -rf "$UPDATE_REPO" "$RUN_DIR/update-key" "$DEMO_HOME/.taldor"
  "$PUBLISH" init --repo "$UPDATE_REPO" --key "$UPDATE_KEY"
fi
VERSION=$(sed -nE 's/.*APP_VERSION = QStringLiteral\("([^"]+)"\).*/\1/p' src/app/taldor_version.h)
PACKAGE_DIR=$(mktemp -d)
mkdir -p "$PACKAGE_DIR/taldor"
for file in "${PROGRAM_FILES[@]}"; do
  cp "$BUILD_DIR/bin/$file" "$PACKAGE_DIR/taldor/"
done
tar -czf "$RUN_DIR/taldor-$VERSION.tar.gz" -C "$PACKAGE_DIR" taldor
rm -rf "$PACKAGE_DIR"
"$PUBLISH" add --repo "$UPDATE_REPO" --key "$UPDATE_KEY" "$RUN_DIR/taldor-$VERSION.tar.gz"
cp "$UPDATE_REPO/metadata/1.root.json" "$RUN_DIR/root.json"

if [ -x "$BUILD_DIR/bin/kolvex-local" ]; then
  SERVICE_LOG="$RUN_DIR/kolvex-local.log"
  : > "$SERVICE_LOG"
  "$BUILD_DIR/bin/kolvex-local" --demo --port 0 --state "$RUN_DIR/kolvex-state.json" \
    --updates "$UPDATE_REPO" >"$SERVICE_LOG" 2>&1 &
  SERVICE_PID=$!
  URL=""
  for _ in $(seq 1 100); do
    URL=$(grep -oE 'https?://127\.0\.0\.1:[0-9]+' "$SERVICE_LOG" | head -n 1 || true)
    [ -n "$URL" ] && break
    sleep 0.1
  done
  if [ -z "$URL" ]; then
    echo "kolvex-local did not start; see $SERVICE_LOG" >&2
    exit 1
  fi
  echo "kolvex-local (demo data) listens on $URL"
  # Updates come from this run's repository.
  export TUFUP_BASE_URL="$URL/updates/"
  # Point config.ini at the service, keeping every other setting of an earlier run.
  CONFIG="$RUN_DIR/config.ini"
  if [ -f "$CONFIG" ] && grep -qE '^[[:space:]]*kolvex_api[[:space:]]*=' "$CONFIG"; then
    sed -i -E "s#^[[:space:]]*kolvex_api[[:space:]]*=.*#kolvex_api = $URL#" "$CONFIG"
  elif [ -f "$CONFIG" ] && grep -qE '^[[:space:]]*\[api\]' "$CONFIG"; then
    sed -i -E "0,/^[[:space:]]*\[api\]/s##&\nkolvex_api = $URL#" "$CONFIG"
  elif [ -f "$CONFIG" ]; then
    printf '\n[api]\nkolvex_api = %s\n' "$URL" >> "$CONFIG"
  else
    printf '[api]\nkolvex_api = %s\nrequest_timeout = 20\n\n' "$URL" > "$CONFIG"
  fi
fi

mkdir -p "$DEMO_HOME"
# The X server's cookie stays where the desktop session keeps it.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$DEMO_HOME"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running under Xvfb (install a desktop session to see the window)." >&2
  xvfb-run -a "$RUN_DIR/taldor"
else
  "$RUN_DIR/taldor"
fi
