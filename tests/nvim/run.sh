#!/usr/bin/env bash
# Runs tests/nvim/lsp_test.lua in a headless Neovim with no configuration of
# the user's: run.sh VEKC_LSP EXAMPLE EDITORS_DIR
set -euo pipefail
if ! command -v nvim >/dev/null; then
  echo "skipped: nvim is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# No user configuration, shada or swap files; state goes to a scratch home.
HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_STATE_HOME="$home" XDG_CACHE_HOME="$home" \
VEKC_LSP="$1" VEKC_EXAMPLE="$2" VEKC_EDITORS="$3" \
  timeout 120 nvim --headless -n -i NONE -u NONE --noplugin -c "luafile $here/lsp_test.lua" </dev/null 2>&1
