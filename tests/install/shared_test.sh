#!/usr/bin/env bash
# Builds rtsim as a distribution would package it, a shared library
# (BUILD_SHARED_LIBS=ON), installs it into a fresh prefix and checks it:
# librtsim.so named by its SOVERSION, exporting the public functions and
# nothing else; Allegro private to it (its consumers link librtsim
# alone); the installed programs start; an installed example built against
# it with CMake's find_package, and a C program with pkg-config, link the
# shared library and run in an X server of their own.
# usage: shared_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$source" -B "$work/build" -DBUILD_SHARED_LIBS=ON -DRTSIM_BUILD_TESTS=OFF -DRTSIM_BUILD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
prefix=$work/prefix
cmake --install "$work/build" --prefix "$prefix" >/dev/null
echo "built and installed the shared library"

lib=$prefix/lib/librtsim.so
[ -f "$lib" ] || fail "lib/librtsim.so is not installed"
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = librtsim.so.0.2 ] || fail "librtsim.so's SONAME is '$soname'"
[ -f "$prefix/lib/$soname" ] || fail "lib/$soname is not installed"
echo "ok: librtsim.so, SONAME $soname"

exported=$(nm -D --defined-only "$lib" | awk '{print $NF}')
others=$(grep -Ev '^(rt_|rtSim_|ay_|psg_)[A-Z]' <<<"$exported" || true)
[ -z "$others" ] || fail "librtsim.so exports names that are not public functions: $(echo $others)"
functions=$(grep -E '^[a-z]' "$source/runtime/rtsim/rtsim.h" | grep -oE '\b(rt|rtSim|ay|psg)_[A-Za-z]+\(' | tr -d '(')
[ -n "$functions" ] || fail "no function found in rtsim.h"
for function in $functions; do
  grep -qx "$function" <<<"$exported" || fail "librtsim.so does not export $function"
done
echo "ok: librtsim.so exports every function of rtsim.h ($(wc -w <<<"$functions")) and no other name ($(wc -l <<<"$exported") in all)"

# The installed programs find the library beside them.
usage=$(env -u DISPLAY "$prefix/bin/rtsim-play" --help) && [ "${usage%%$'\n'*}" = "usage: rtsim-play [--once] [--no-scopes] FILE.psg..." ] ||
  fail "the installed rtsim-play --help printed '$usage'"
status=0
"$here/../support/with-xvfb" timeout 4 "$prefix/libexec/rtsim/examples/sprites" 2>/dev/null || status=$?
[ "$status" = 124 ] || fail "the installed sprites example ended with status $status"
echo "ok: the installed rtsim-play and sprites example run on the shared library"

docs=$prefix/share/doc/rtsim
cmake -S "$docs/examples" -B "$work/examples-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples-build" >/dev/null
needed=$(readelf -d "$work/examples-build/sprites" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qx "$soname" <<<"$needed" || fail "the sprites example built with find_package does not link $soname: $(echo $needed)"
! grep -q alleg <<<"$needed" || fail "the sprites example links Allegro itself: $(echo $needed)"
status=0
"$here/../support/with-xvfb" timeout 4 "$work/examples-build/sprites" 2>/dev/null || status=$?
[ "$status" = 124 ] || fail "the sprites example built against the shared library ended with status $status"
echo "ok: the sprites example built with find_package(rtsim) links $soname alone and runs"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libs=$(pkg-config --libs rtsim-kit)
[ "$(grep -o -- '-l[^ ]*' <<<"$libs" | tr '\n' ' ')" = "-lrtsim_kit -lrtsim " ] ||
  fail "pkg-config --libs rtsim-kit gives '$libs': a shared install keeps its dependencies to itself"
cc -o "$work/pc-consumer" "$here/consumer/main.c" $(pkg-config --cflags --libs rtsim)
needed=$(readelf -d "$work/pc-consumer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qx "$soname" <<<"$needed" || fail "the pkg-config consumer does not link $soname: $(echo $needed)"
out=$(LD_LIBRARY_PATH="$prefix/lib" "$here/../support/with-xvfb" "$work/pc-consumer")
[ "$out" = "consumer started" ] || fail "the pkg-config consumer printed '$out'"
echo "ok: a C program built with pkg-config rtsim links $soname and starts"
