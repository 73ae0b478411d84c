#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then builds a C program
# outside the source tree against it twice, with CMake's find_package and
# with pkg-config, and runs both in an X server of their own.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$here/consumer" "$work/src"

cmake -S "$work/src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
echo "built with find_package(rtsim)"

PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  cc -o "$work/pc-consumer" "$work/src/main.c" $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs rtsim)
echo "built with pkg-config rtsim"

for program in "$work/cmake-build/consumer" "$work/pc-consumer"; do
  out=$("$here/../support/with-xvfb" "$program")
  [ "$out" = "consumer started" ] || { echo "FAIL: $program printed '$out'"; exit 1; }
  echo "ok: $(basename "$program") links and starts"
done
