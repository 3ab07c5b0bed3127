#!/usr/bin/env bash
# Makes the Debian packages from a build (cpack -G DEB), unpacks the library
# package into a scratch root with dpkg-deb -x, and builds and runs the C
# example against what it holds, through its CMake package and through
# pkg-config.
#   deb_test.sh BUILD_DIR SOURCE_DIR WORK_DIR SANITIZE(ON|OFF)
set -euo pipefail
build=$1 source=$2 work=$3 sanitize=${4:-OFF}
rm -rf "$work"
mkdir -p "$work"

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

(cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
lib_deb=$(ls "$work"/packages/libkesdbms_*.deb)
tools_deb=$(ls "$work"/packages/kesdbms-tools_*.deb)

# What each package holds and needs.
dpkg-deb -c "$lib_deb" >"$work/lib.contents"
for f in /usr/include/kesdbms.h /usr/include/windows.h /usr/include/win16/desktop.h \
         /usr/lib/cmake/KESDBMS/KESDBMSConfig.cmake /usr/lib/pkgconfig/kesdbms.pc \
         /usr/lib/libkesdbms.so.0 /usr/lib/libwin16.so.0; do
  grep -q " \.$f\( \|$\)" "$work/lib.contents" || { echo "FAIL: $f not in $lib_deb"; exit 1; }
done
dpkg-deb -c "$tools_deb" >"$work/tools.contents"
for f in kesdb launcher diskbuilder; do
  grep -q " \./usr/bin/$f\$" "$work/tools.contents" || { echo "FAIL: $f not in $tools_deb"; exit 1; }
done
[[ $(dpkg-deb -f "$tools_deb" Depends) == *"libkesdbms (= "* ]] ||
  { echo "FAIL: kesdbms-tools does not depend on libkesdbms"; exit 1; }
[[ $(dpkg-deb -f "$lib_deb" Depends) == *libc6* ]] ||
  { echo "FAIL: libkesdbms names no shared library it needs"; exit 1; }

root=$work/root
dpkg-deb -x "$lib_deb" "$root"
prefix=$root/usr

# A sanitized build packages sanitized libraries: the example carries the
# same runtime.
cflags=""
if [[ $sanitize == ON ]]; then cflags="-fsanitize=address,undefined"; fi
export ASAN_OPTIONS=detect_leaks=0
export LD_LIBRARY_PATH=$prefix/lib

cmake -S "$source/examples/kesdbms_hello" -B "$work/hello" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=$cflags" >"$work/hello.log" 2>&1 ||
  { cat "$work/hello.log"; echo "FAIL: configuring the example against the package"; exit 1; }
cmake --build "$work/hello" >>"$work/hello.log" 2>&1 ||
  { cat "$work/hello.log"; echo "FAIL: building the example"; exit 1; }
out=$("$work/hello/hello" "$work/machine")
[[ $out =~ Baptiste,\ Jean.*Marsh,\ Oliver.*Moreau,\ Anne.*first\ name\ under\ M:\ Marsh,\ Oliver ]] ||
  { echo "$out"; echo "FAIL: the example's output"; exit 1; }

flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs kesdbms)
# shellcheck disable=SC2086
cc $cflags "$source/examples/kesdbms_hello/hello.c" $flags -o "$work/hello_pc"
out=$("$work/hello_pc" "$work/machine-pc")
[[ $out == *"first name under M: Marsh, Oliver"* ]] || { echo "$out"; echo "FAIL: pkg-config build"; exit 1; }

echo "the library package builds and runs the example: $(basename "$lib_deb")"
