#!/usr/bin/env bash
# The demo as a user runs it (what ./run demo does after the build):
# scripts/demo.sh on a built tree, twice, each run on a fresh machine; then
# with the example script given by a path relative to the caller.
#
#   demo_command.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SRC=$1
BUILD=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
machine=$BUILD/demo/machine

fail() {
  echo "FAIL: $1"
  [[ -n "${2:-}" && -f "$2" ]] && { echo "--- printout:"; cat "$2"; }
  exit 1
}

# expect FILE LINE...: each LINE must be a whole line of the printout.
expect() {
  local file=$1
  shift
  for line in "$@"; do
    grep -qxF -- "$line" "$file" || fail "missing line: $line" "$file"
  done
}

# matches FILE ERE...: each extended regular expression must match a whole line.
matches() {
  local file=$1
  shift
  for re in "$@"; do
    grep -qxE -- "$re" "$file" || fail "no line like: $re" "$file"
  done
}

reject() {
  local file=$1
  shift
  for text in "$@"; do
    if grep -qF -- "$text" "$file"; then fail "unexpected: $text" "$file"; fi
  done
}

# 1. Unattended: every component, both disks, both groups.
"$SRC/scripts/demo.sh" "$BUILD" > "$work/first.txt" 2>&1 || fail "the demo exited with $?" "$work/first.txt"
expect "$work/first.txt" \
  "Outcome: installed (Setup returned 1)" \
  '  dialog: template="INSERTDISK" caption="Tidewater Notes 2.1 Setup"' \
  '  answer: to="INSERTDISK" answer="insert disk 2 \"Tidewater Notes Disk 2\" into A:"' \
  '  answer: to="May setup replace the following file?" answer="Yes"' \
  '  exec: program="TIDENOTE.EXE" path="C:\\TIDENOTE\\TIDENOTE.EXE" args="" how="host"' \
  'Installed files:' \
  '  C:\TIDENOTE\' \
  '  C:\TIDENOTE\SPELL\' \
  'WIN.INI [extensions]:' \
  '  TDN=C:\TIDENOTE\TIDENOTE.EXE ^.TDN' \
  'Program Manager groups:' \
  '  Tidewater Notes  (C:\WINDOWS\TIDENOTE.GRP)' \
  '    Tidewater Notes  -> C:\TIDENOTE\TIDENOTE.EXE' \
  '    Read Me  -> C:\TIDENOTE\DOCS\README.TXT' \
  '  Tidewater Extras  (C:\WINDOWS\TIDEXTRA.GRP)' \
  '    Note Viewer  -> C:\TIDENOTE\TIDEVIEW.EXE' \
  "  $BUILD/demo/screenshots/03-SELECTFILES.png" \
  "Transcript (JSON lines): $BUILD/demo/transcript.jsonl"
grep -q '^  disk: drive="A:" dir=".*/DISK2"$' "$work/first.txt" || fail "disk 2 was not inserted" "$work/first.txt"
matches "$work/first.txt" '    TIDENOTE\.EXE +[0-9]+ bytes' '    ENGLISH\.DIC +[0-9]+ bytes' \
  '    TIDEVIEW\.EXE +[0-9]+ bytes' '  9 files, [0-9]+ bytes'
[[ -s "$BUILD/demo/screenshots/03-SELECTFILES.png" ]] || fail "no screenshot of the component dialog"

# 2. A second demo starts from a fresh machine: what the first left is gone.
echo "left over" > "$machine/C/LEFTOVER.TXT"
"$SRC/scripts/demo.sh" "$BUILD" > "$work/second.txt" 2>&1 || fail "the second demo exited with $?" "$work/second.txt"
expect "$work/second.txt" "Outcome: installed (Setup returned 1)"
matches "$work/second.txt" '  9 files, [0-9]+ bytes'
[[ ! -e "$machine/C/LEFTOVER.TXT" ]] || fail "the second demo reused the first one's machine"
# One copy of each group, not two.
[[ $(grep -c '^  Tidewater Notes  (' "$work/second.txt") -eq 1 ]] || fail "groups doubled" "$work/second.txt"

# 3. The example script, named relative to where the user stands.
(cd "$SRC/examples" && DEMO_CALLER_DIR= "$SRC/scripts/demo.sh" "$BUILD" \
   --script tidewater/notes-and-spelling.script) > "$work/script.txt" 2>&1 \
  || fail "the scripted demo exited with $?" "$work/script.txt"
expect "$work/script.txt" \
  "Outcome: installed (Setup returned 1)" \
  "following the script $SRC/examples/tidewater/notes-and-spelling.script" \
  '  answer: to="SELECTFILES" answer="select Dictionary"' \
  '  answer: to="May setup replace the following file?" answer="No"' \
  '  Tidewater Notes  (C:\WINDOWS\TIDENOTE.GRP)'
matches "$work/script.txt" '    ENGLISH\.DIC +[0-9]+ bytes' '  7 files, [0-9]+ bytes'
reject "$work/script.txt" "TIDEVIEW.EXE" "Tidewater Extras" "Do you Really Want to exit Setup?"

# 4. A script that names a disk the demo does not have stops before Setup runs.
printf 'wait-for INSERTDISK\ninsert-disk 3\n' > "$work/bad.script"
if "$SRC/scripts/demo.sh" "$BUILD" --script "$work/bad.script" > "$work/bad.txt" 2>&1; then
  fail "a script naming disk 3 was accepted" "$work/bad.txt"
fi
grep -qF "script line 2: there is no disk 3 (2 --disk folders given)" "$work/bad.txt" \
  || fail "no clear reason for the bad script" "$work/bad.txt"
echo "demo command: unattended, fresh again, scripted and a bad script all as expected"
