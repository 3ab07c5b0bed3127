#!/usr/bin/env bash
# The demo: the sample package, Tidewater Notes, installed into a fresh
# machine under BUILD/demo, unattended or following a script of user actions.
#
#   scripts/demo.sh BUILD [--script FILE] [other launcher options]
#
# A relative --script FILE is taken from DEMO_CALLER_DIR (where the user
# typed ./run demo), else from the current directory.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: scripts/demo.sh BUILD [--script FILE] [launcher options]" >&2
  exit 2
fi
BUILD=$1
shift
LAUNCHER=$BUILD/tools/launcher/launcher
if [[ ! -x "$LAUNCHER" ]]; then
  echo "demo: the launcher is not built ($LAUNCHER), so there is nothing to install with."
  exit 1
fi
base=${DEMO_CALLER_DIR:-$PWD}
absolute() { [[ "$1" == /* ]] && echo "$1" || echo "$base/$1"; }

args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --script)
      [[ $# -ge 2 ]] || { echo "demo: --script needs a FILE" >&2; exit 2; }
      args+=(--script "$(absolute "$2")")
      shift 2
      ;;
    --script=*)
      args+=(--script "$(absolute "${1#--script=}")")
      shift
      ;;
    *)
      args+=("$1")
      shift
      ;;
  esac
done
exec "$LAUNCHER" --demo "${args[@]}"
