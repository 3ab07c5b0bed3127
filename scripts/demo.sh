#!/usr/bin/env bash
# The demo: the sample distribution installed unattended into a fresh machine.
set -euo pipefail
BUILD=$1
shift
if [[ ! -x "$BUILD/tools/launcher" ]]; then
  echo "demo: the launcher is not built yet, so there is nothing to install with."
  echo "demo: STAGER's dialogs and the launcher are still to come; nothing was installed."
  exit 1
fi
exec "$BUILD/tools/launcher" --demo "$@"
