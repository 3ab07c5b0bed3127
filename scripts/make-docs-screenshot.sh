#!/usr/bin/env bash
# Regenerates docs/component-dialog.png, the README's picture of the
# component dialog: a scripted installation of the sample package on a
# throw-away machine, with the sample notes added and the spelling
# dictionary clicked (its description in the box below the list); and
# docs/finished-desktop.png, the finished desktop of the demo's unattended
# installation (Program Manager with the groups Setup made).
#
#   scripts/make-docs-screenshot.sh BUILD     (a build folder, e.g. build/release)
set -euo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: scripts/make-docs-screenshot.sh BUILD" >&2
  exit 2
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$1" && pwd)
LAUNCHER=$BUILD/tools/launcher/launcher
DISKS=$BUILD/examples/tidewater/disks
for need in "$LAUNCHER" "$DISKS/DISK1" "$DISKS/DISK2"; do
  [[ -e "$need" ]] || { echo "make-docs-screenshot: $need is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shot=$work/component-dialog.png
cat > "$work/docs.script" <<SCRIPT
wait-for INSTALLDIR
click Ok
wait-for SELECTFILES
select Sample notes
click Add >>
select Dictionary
screenshot $shot
click Add >>
click Install
wait-for INSERTDISK
insert-disk 2
click Ok
answer No
SCRIPT

if ! "$LAUNCHER" --machine "$work/machine" --disk "$DISKS/DISK1" --disk "$DISKS/DISK2" \
     --script "$work/docs.script" > "$work/report.txt" 2>&1; then
  cat "$work/report.txt" >&2
  echo "make-docs-screenshot: the scripted installation failed" >&2
  exit 1
fi
[[ -s "$shot" ]] || { echo "make-docs-screenshot: no screenshot was taken" >&2; exit 1; }
mkdir -p "$ROOT/docs"
cp "$shot" "$ROOT/docs/component-dialog.png"
echo "docs/component-dialog.png: $(stat -c %s "$ROOT/docs/component-dialog.png") bytes"

"$LAUNCHER" --machine "$work/demo-machine" --disk "$DISKS/DISK1" --disk "$DISKS/DISK2" \
    --unattended --screenshots "$work/demo-shots" > "$work/demo-report.txt" 2>&1 || {
  cat "$work/demo-report.txt" >&2
  echo "make-docs-screenshot: the unattended installation failed" >&2
  exit 1
}
finished=$(ls "$work/demo-shots"/*-finished.png 2>/dev/null | tail -1)
[[ -n "$finished" ]] || { echo "make-docs-screenshot: no finished desktop was saved" >&2; exit 1; }
cp "$finished" "$ROOT/docs/finished-desktop.png"
echo "docs/finished-desktop.png: $(stat -c %s "$ROOT/docs/finished-desktop.png") bytes"
