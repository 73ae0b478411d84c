#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then builds a C program
# outside the source tree against it twice, with CMake's find_package and
# with pkg-config, and runs both in an X server of their own. Checks that
# the programs, the documentation (README with every page and picture it
# links to) and the examples with their sources are installed, and builds
# the installed examples on their own against the installed package.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
docs=$prefix/share/doc/rtsim
source=$(cd "$here/../.." && pwd)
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

for program in rtsim-demo rtsim-play; do
  [ -x "$prefix/bin/$program" ] || { echo "FAIL: bin/$program is not installed"; exit 1; }
done
usage=$(env -u DISPLAY "$prefix/bin/rtsim-demo" --help) && [ "${usage%%$'\n'*}" = "usage: rtsim-demo" ] ||
  { echo "FAIL: the installed rtsim-demo --help printed '$usage'"; exit 1; }
echo "ok: rtsim-demo and rtsim-play installed in bin/"
usage=$(env -u DISPLAY "$prefix/bin/rtsim-play" --help) && [ "${usage%%$'\n'*}" = "usage: rtsim-play [--once] [--no-scopes] FILE.psg..." ] ||
  { echo "FAIL: the installed rtsim-play --help printed '$usage'"; exit 1; }
page=$(man -l "$prefix/share/man/man1/rtsim-play.1" 2>/dev/null | col -b) && [[ "$page" == *"rtsim-play - play PSG music"* ]] ||
  { echo "FAIL: rtsim-play.1 is not installed as a manual page"; exit 1; }
echo "ok: rtsim-play.1 installed in share/man/man1/"

[ -f "$docs/README.md" ] || { echo "FAIL: README.md is not installed"; exit 1; }
links=$(grep -o '](docs/[^)#]*' "$docs/README.md" | cut -c3- | sort -u)
[ -n "$links" ] || { echo "FAIL: README links to no page or picture"; exit 1; }
for link in $links docs/api.md docs/porting.md docs/colours.png; do
  [ -f "$docs/$link" ] || { echo "FAIL: $link is not installed beside README"; exit 1; }
done
echo "ok: README and the $(echo "$links" | wc -w) pages and pictures it links to installed in share/doc/rtsim/"

for example in "$source"/examples/*/*.c; do
  relative=${example#"$source"/examples/}
  cmp -s "$example" "$docs/examples/$relative" || { echo "FAIL: examples/$relative is not installed"; exit 1; }
done
for name in sprites sound timing colours budget tune.psg; do
  [ -f "$prefix/libexec/rtsim/examples/$name" ] || { echo "FAIL: the example $name is not installed"; exit 1; }
done
echo "ok: the examples installed, sources in share/doc/rtsim/examples/, programs in libexec/rtsim/examples/"

cmake -S "$docs/examples" -B "$work/examples-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples-build" >/dev/null
echo "built the installed examples with find_package(rtsim)"
# Runs until it is stopped: it must still be running after its start-up.
status=0
"$here/../support/with-xvfb" timeout 4 "$work/examples-build/sprites" 2>/dev/null || status=$?
[ "$status" = 124 ] || { echo "FAIL: the sprites example built from the installed sources ended with status $status"; exit 1; }
[ -f "$work/examples-build/tune.psg" ] || { echo "FAIL: the sound example's music is not beside it"; exit 1; }
echo "ok: the sprites example built from the installed package runs"
