#!/usr/bin/env bash
# Smoke test of the live window under Xvfb: a program runs on the live
# device, host events from a file play a person (click, typing, closing the
# window), and at one moment the X window is captured from the X server and
# compared with the desktop's own screenshot of that moment.
#
#   live_smoke.sh dialog LIVE_DEMO LIVE_XCAPTURE WORKDIR
#   live_smoke.sh stager LAUNCHER LIVE_XCAPTURE WORKDIR DISKS_DIR
#
# The stager run installs the sample distribution by mouse and keyboard
# alone and leaves WORKDIR/host.png: the live window during the component
# dialog (SELECTFILES).
set -euo pipefail

if [[ -z "${WIN16_LIVE_IN_XVFB:-}" ]]; then
  export WIN16_LIVE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

mode=$1
shift
# Leaks inside the X libraries are not ours; everything else stays checked.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/live_lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() { echo "live smoke: $*" >&2; exit 1; }

# Waits for a file the program writes, while the program runs.
wait_file() {
  local file=$1 pid=$2
  for _ in $(seq 600); do
    [[ -e "$file" ]] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before $file appeared"
    sleep 0.1
  done
  fail "timed out waiting for $file"
}

# Captures the live window at the moment the events file signals, compares
# it with the desktop's screenshot of that moment, and lets the run go on.
capture_at_signal() {
  local work=$1 pid=$2 capture=$3 title=$4
  wait_file "$work/ready" "$pid"
  local win
  win=$(cat "$work/ready")
  [[ "$win" != 0 ]] || fail "the live window is not an X11 window"
  "$capture" "$win" "$work/host.png" --compare "$work/desk.png" --title "$title" ||
    { touch "$work/captured"; fail "the X window differs from the desktop's screenshot"; }
  touch "$work/captured"
}

case "$mode" in
  dialog)
    demo=$1 capture=$2 work=$3
    rm -rf "$work"
    mkdir -p "$work/disk1" "$work/disk2"
    cat > "$work/events.txt" <<EVENTS
wait-for LIVEDEMO
click #101
type C:\\TideWatr
click-line #102 2
screenshot $work/desk.png
signal $work/ready
wait-file $work/captured
close
click No
key Alt+D
key End
type 2
insert-disk 2
click OK
EVENTS
    WIN16_LIVE_EVENTS="$work/events.txt" "$demo" "$work/machine" "$work/disk1" "$work/disk2" \
      > "$work/out.txt" 2> "$work/err.txt" &
    pid=$!
    capture_at_signal "$work" "$pid" "$capture" "Demo Setup"
    wait "$pid" || { cat "$work/err.txt" >&2; fail "live_demo failed"; }
    cat "$work/out.txt"
    grep -qx 'result=1 text=C:\\TideWatr2 line=2' "$work/out.txt" ||
      fail "unexpected answer: $(cat "$work/out.txt")"
    echo "live smoke: dialog ok"
    ;;
  stager)
    launcher=$1 capture=$2 work=$3 disks=$4
    rm -rf "$work"
    mkdir -p "$work"
    cat > "$work/events.txt" <<EVENTS
wait-for INSTALLDIR
type c:\\tidelive
click Ok
wait-for SELECTFILES
click-line #102 0
click Add All
screenshot $work/desk.png
signal $work/ready
wait-file $work/captured
close
click No
wait-for SELECTFILES
click Install
wait-for INSERTDISK
insert-disk 2
click Ok
wait-for May setup replace the following file?
click Yes
EVENTS
    WIN16_LIVE_EVENTS="$work/events.txt" "$launcher" --live --machine "$work/machine" \
      --disk "$disks/DISK1" --disk "$disks/DISK2" --transcript "$work/transcript.jsonl" \
      > "$work/out.txt" 2> "$work/err.txt" &
    pid=$!
    # The host window is titled after the dialog's caption: CAPTIONNAME.
    capture_at_signal "$work" "$pid" "$capture" "Tidewater Notes 2.1 Setup"
    status=0
    wait "$pid" || status=$?
    cat "$work/out.txt"
    [[ $status -eq 0 ]] || { cat "$work/err.txt" >&2; fail "the launcher ended with $status"; }
    grep -q "Outcome: installed" "$work/out.txt" || fail "not installed"
    grep -q "Do you Really Want to exit Setup?" "$work/transcript.jsonl" ||
      fail "closing the window did not ask to exit Setup"
    [[ -n "$(find "$work/machine" -maxdepth 3 -type d -iname TIDELIVE)" ]] ||
      fail "nothing installed into the typed directory C:\\TIDELIVE"
    echo "live smoke: stager ok; the live window during SELECTFILES: $work/host.png"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
