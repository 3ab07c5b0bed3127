#!/usr/bin/env bash
# The demo: the sample distribution installed unattended into a fresh machine.
set -euo pipefail
BUILD=$1
shift
if [[ ! -x "$BUILD/tools/launcher/launcher" ]]; then
  echo "demo: the launcher is not built ($BUILD/tools/launcher/launcher), so there is nothing to install with."
  exit 1
fi
exec "$BUILD/tools/launcher/launcher" --demo "$@"
