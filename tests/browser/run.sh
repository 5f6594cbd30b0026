#!/usr/bin/env bash
# Runs the browser test against a built program: run.sh /path/to/duneglass
# Installs playwright-core from the lock file when needed and uses Debian's chromium.
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 /path/to/duneglass" >&2
  exit 2
fi
binary="$(realpath "$1")"
cd "$(dirname "$0")"

if ! command -v chromium >/dev/null 2>&1; then
  echo "browser test: chromium is not on PATH; run scripts/install-deps" >&2
  exit 1
fi
# Reinstalled when the lock file pins another version than the one installed.
installed=$(node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
locked=$(node -p "require('./package-lock.json').packages['node_modules/playwright-core'].version")
if [ "$installed" != "$locked" ]; then
  npm ci --no-audit --no-fund
fi

DUNEGLASS_BINARY="$binary" exec node --test page.test.mjs
