#!/usr/bin/env bash
# What the install log costs: a 64 MB package of 73 files installed by the
# launcher into a fresh machine, with the log and without it
# (LAUNCHER_INSTALL_LOG=off), interleaved (with, without, with, ...) N times
# (at least 5). Prints each pair's times and the median ratio with its range.
#
#   bench/install_log_cost.sh BUILD_DIR [N]
#
# The package is made once under BUILD_DIR/bench/large-package.
set -euo pipefail
build=$(cd "${1:?usage: install_log_cost.sh BUILD_DIR [N]}" && pwd)
runs=${2:-7}
(( runs >= 5 )) || { echo "at least 5 repetitions" >&2; exit 2; }
launcher=$build/tools/launcher/launcher
diskbuilder=$build/tools/diskbuilder/diskbuilder
work=$build/bench/large-package
files=73
bytes=$(( 64 * 1024 * 1024 / files ))

if [[ ! -f $work/disks/DISK1/SETUP.INF ]]; then
  rm -rf "$work"
  mkdir -p "$work/src"
  {
    printf '[setup]\r\n"PACKAGENAME","Large Package"\r\n"CAPTIONNAME","Large Package Setup"\r\n\r\n'
    printf '[disks]\r\n"1","A:\\","Large Package Disk 1"\r\n\r\n[apps]\r\n'
    for i in $(seq -w 1 $files); do
      printf '"1","R","0","","FILE%s.DAT","","","","%d"\r\n' "$i" $(( bytes / 1024 ))
    done
    printf '\r\n[directories]\r\n"0","C:\\LARGE",""\r\n'
  } > "$work/src/SETUP.INF"
  for i in $(seq -w 1 $files); do
    head -c "$bytes" /dev/urandom > "$work/src/FILE$i.DAT"
  done
  "$diskbuilder" build-disks "$work/src/SETUP.INF" "$work/src" "$work/disks" > /dev/null
fi

one_run() {  # $1: on|off -> seconds
  rm -rf "$work/machine"
  local start end
  start=$(date +%s.%N)
  LAUNCHER_INSTALL_LOG=$1 "$launcher" --machine "$work/machine" --disk "$work/disks/DISK1" \
    --unattended > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

ratios=()
for n in $(seq 1 "$runs"); do
  with=$(one_run on)
  without=$(one_run off)
  ratio=$(echo "scale=4; $with / $without" | bc)
  ratios+=("$ratio")
  printf 'run %d: with the log %.3f s, without %.3f s, ratio %.3f\n' "$n" "$with" "$without" "$ratio"
done
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
low=$(echo "$sorted" | head -1)
high=$(echo "$sorted" | tail -1)
printf 'time with the log / without: median %.3f (range %.3f .. %.3f) over %d interleaved pairs; goal <= 1.10\n' \
  "$median" "$low" "$high" "$runs"
rm -rf "$work/machine"
