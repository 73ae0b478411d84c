#!/usr/bin/env bash
# Makes the Debian packages of a build (CPack's DEB generator, the target
# package) and checks them as a packager would: librtsim-dev with the
# libraries, the headers under include/rtsim/, the pkg-config and CMake
# files; rtsim with rtsim-demo, rtsim-play and its manual page; each with
# its Debian dependencies and the licence as its copyright file. Unpacked
# into a scratch root (dpkg -x), they build the small game of
# tests/install/game with CMake and with pkg-config, and it runs in an X
# server of its own.
# usage: deb_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/*.deb
cmake --build "$build" --target package >"$work/package.log" 2>&1 || { cat "$work/package.log"; fail "the target package failed"; }
dev=$build/librtsim-dev_${version}_amd64.deb
programs=$build/rtsim_${version}_amd64.deb
for deb in "$dev" "$programs"; do
  [ -f "$deb" ] || fail "$(basename "$deb") was not made: $(ls "$build"/*.deb 2>/dev/null)"
done
echo "ok: made $(basename "$dev") and $(basename "$programs")"

# What each holds, and what it depends on.
root=$work/root
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
for file in usr/lib/librtsim.a usr/lib/librtsim_kit.a usr/include/rtsim/rtsim.h usr/include/rtsim/rtsim_kit.h \
  usr/include/rtsim/rtsim_constants.h usr/include/rtsim/rtsim_main.h usr/lib/pkgconfig/rtsim.pc \
  usr/lib/pkgconfig/rtsim-kit.pc usr/lib/cmake/rtsim/rtsimConfig.cmake usr/share/doc/librtsim-dev/copyright; do
  contents "$dev" | grep -qx "$file" || fail "librtsim-dev lacks $file"
done
for file in usr/bin/rtsim-demo usr/bin/rtsim-play usr/share/man/man1/rtsim-play.1 usr/share/doc/rtsim/copyright; do
  contents "$programs" | grep -qx "$file" || fail "rtsim lacks $file"
done
! contents "$programs" | grep -q '^usr/include/' || fail "rtsim holds headers"
depends=$(dpkg-deb -f "$dev" Depends)
[[ "$depends" == *liballegro4-dev* ]] || fail "librtsim-dev depends on '$depends', not Allegro's development package"
depends=$(dpkg-deb -f "$programs" Depends)
[[ "$depends" == *liballegro4.4* && "$depends" == *libc6* ]] || fail "rtsim depends on '$depends'"
cmp -s "$here/../../LICENSE" <(dpkg-deb --fsys-tarfile "$dev" | tar -xO ./usr/share/doc/librtsim-dev/copyright) ||
  fail "librtsim-dev's copyright file is not the licence"
echo "ok: the packages hold the libraries, headers, build files, programs and manual page; rtsim depends on: $depends"

dpkg -x "$dev" "$root"
dpkg -x "$programs" "$root"
usage=$(env -u DISPLAY "$root/usr/bin/rtsim-play" --help) && [ "${usage%%$'\n'*}" = "usage: rtsim-play [--once] [--no-scopes] FILE.psg..." ] ||
  fail "the unpacked rtsim-play --help printed '$usage'"
page=$(man -l "$root/usr/share/man/man1/rtsim-play.1" 2>/dev/null | col -b) && [[ "$page" == *"rtsim-play - play PSG music"* ]] ||
  fail "rtsim-play.1 does not read as a manual page"
echo "ok: the unpacked rtsim-play runs and its manual page reads"

cmake -S "$here/game" -B "$work/game-build" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/game-build" >/dev/null
cc -o "$work/pc-game" "$here/game/game.c" $(PKG_CONFIG_PATH="$root/usr/lib/pkgconfig" pkg-config --cflags --libs rtsim-kit)
export XDG_DATA_HOME=$work/data
for game in "$work/game-build/game" "$work/pc-game"; do
  out=$(cd "$work/game-build" && "$here/../support/with-xvfb" timeout 60 "$game" 2>/dev/null)
  [ "${out%%$'\n'*}" = "run 1, best 0: HELLO FROM A FILE" ] || fail "$(basename "$game") printed '$out'"
done
echo "ok: the game built against the unpacked packages with find_package(rtsim) and with pkg-config rtsim-kit runs"
