#!/usr/bin/env bash
# Installs the built (static) library into a fresh prefix and checks it as a
# user and a packager would: the public headers under include/rtsim/, Allegro,
# alsa-lib and X11 kept from the compile line (rtsim.pc has no Requires); a
# C program outside the source tree built against it twice, with CMake's
# find_package and with `pkg-config --static`; the clash programs, C and
# C++, whose own names are Allegro's, built both ways too; all run in an X
# server of their own. Checks that the programs, the documentation (README
# with every page and picture it links to) and the examples with their
# sources are installed, and builds the installed examples on their own
# against the installed package, the kit with it (CMake's rtsim::kit, and
# pkg-config's rtsim-kit), and a small game of a user's built both ways,
# whose save slot holds across two runs.
# usage: install_test.sh BUILD_DIR X11(ON|OFF)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
x11=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
docs=$prefix/share/doc/rtsim
source=$(cd "$here/../.." && pwd)
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"

for header in rtsim.h rtsim_constants.h rtsim_main.h rtsim_kit.h; do
  [ -f "$prefix/include/rtsim/$header" ] || { echo "FAIL: include/rtsim/$header is not installed"; exit 1; }
done
[ -z "$(find "$prefix/include" -maxdepth 1 -type f)" ] || { echo "FAIL: headers installed beside include/rtsim/"; exit 1; }
echo "ok: the public headers installed in include/rtsim/"

pc=$prefix/lib/pkgconfig/rtsim.pc
want_private="Requires.private: allegro alsa"
[ "$x11" = ON ] && want_private="$want_private x11"
grep -qx "$want_private" "$pc" || { echo "FAIL: rtsim.pc lacks '$want_private'"; cat "$pc"; exit 1; }
! grep -q '^Requires:' "$pc" || { echo "FAIL: rtsim.pc requires more than itself of its consumers"; exit 1; }
cflags=$(pkg-config --cflags rtsim)
read -r -a flags <<<"$cflags"
[ "${#flags[@]}" = 1 ] && [ "${flags[0]:0:2}" = -I ] && [ "$(realpath "${flags[0]:2}")" = "$(realpath "$prefix/include")" ] ||
  { echo "FAIL: pkg-config --cflags rtsim gives '$cflags', not the include folder alone"; exit 1; }
echo "ok: rtsim.pc has '$want_private' and no Requires; the compile line gets '$cflags'"

# A C program links the static library with the C compiler: no object of
# it may need the C++ run-time library (operator new, exceptions).
cxx_runtime=$(nm -A -u "$prefix/lib/librtsim.a" | grep -E ' U (_Znw|_Zna|_Zdl|_Zda|__gxx_personality|__cxa_|_ZSt)' || true)
[ -z "$cxx_runtime" ] || { echo "FAIL: librtsim.a needs the C++ run-time library:"; echo "$cxx_runtime"; exit 1; }
echo "ok: librtsim.a needs no C++ run-time library"

cp -r "$here/consumer" "$work/src"
cmake -S "$work/src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
echo "built with find_package(rtsim)"

cc -o "$work/pc-consumer" "$work/src/main.c" $(pkg-config --cflags --static --libs rtsim)
echo "built with pkg-config --static rtsim"
# The plain line, as documented, links the static library too, with the
# C compiler and the linker's default of only what is used.
cc -Wl,--as-needed -o "$work/pc-plain" "$work/src/main.c" $(pkg-config --cflags --libs rtsim)
echo "built with pkg-config rtsim"

cmake -S "$here/clash" -B "$work/clash-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/clash-build" >/dev/null
cc -Wall -Wextra -Werror -o "$work/pc-clash_c" "$here/clash/clash.c" $(pkg-config --cflags --static --libs rtsim)
echo "built the clash programs with find_package(rtsim) (C and C++) and with pkg-config --static rtsim (C)"

for program in "$work/cmake-build/consumer" "$work/pc-consumer" "$work/pc-plain"; do
  out=$("$here/../support/with-xvfb" "$program")
  [ "$out" = "consumer started" ] || { echo "FAIL: $program printed '$out'"; exit 1; }
  echo "ok: $(basename "$program") links and starts"
done
for program in "$work/clash-build/clash_c" "$work/clash-build/clash_cpp" "$work/pc-clash_c"; do
  out=$("$here/../support/with-xvfb" "$program")
  [ "$out" = "clash: ok" ] || { echo "FAIL: $program printed '$out'"; exit 1; }
  echo "ok: $(basename "$program") runs the library with its own names as Allegro's"
done

for program in rtsim-demo rtsim-play rtsim-sheet; do
  [ -x "$prefix/bin/$program" ] || { echo "FAIL: bin/$program is not installed"; exit 1; }
done
usage=$(env -u DISPLAY "$prefix/bin/rtsim-demo" --help) && [ "${usage%%$'\n'*}" = "usage: rtsim-demo" ] ||
  { echo "FAIL: the installed rtsim-demo --help printed '$usage'"; exit 1; }
echo "ok: rtsim-demo, rtsim-play and rtsim-sheet installed in bin/"
usage=$(env -u DISPLAY "$prefix/bin/rtsim-play" --help) && [ "${usage%%$'\n'*}" = "usage: rtsim-play [--once] [--no-scopes] FILE.psg..." ] ||
  { echo "FAIL: the installed rtsim-play --help printed '$usage'"; exit 1; }
page=$(man -l "$prefix/share/man/man1/rtsim-play.1" 2>/dev/null | col -b) && [[ "$page" == *"rtsim-play - play PSG music"* ]] ||
  { echo "FAIL: rtsim-play.1 is not installed as a manual page"; exit 1; }
page=$(man -l "$prefix/share/man/man1/rtsim-sheet.1" 2>/dev/null | col -b) &&
  [[ "$page" == *"rtsim-sheet - turn an indexed PNG image"* ]] ||
  { echo "FAIL: rtsim-sheet.1 is not installed as a manual page"; exit 1; }
echo "ok: rtsim-play.1 and rtsim-sheet.1 installed in share/man/man1/"

for file in README.md LICENSE CHANGELOG.md; do
  [ -f "$docs/$file" ] || { echo "FAIL: $file is not installed"; exit 1; }
done
grep -q "provided 'as-is'" "$docs/LICENSE" || { echo "FAIL: the installed LICENSE is not the licence"; exit 1; }
version=$(pkg-config --modversion rtsim)
grep -q "^## $version\$" "$docs/CHANGELOG.md" || { echo "FAIL: CHANGELOG.md has no section for $version"; exit 1; }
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
for name in sprites sound timing colours budget breakout tune.psg breakout.psg; do
  [ -f "$prefix/libexec/rtsim/examples/$name" ] || { echo "FAIL: the example $name is not installed"; exit 1; }
done
echo "ok: the examples installed, sources in share/doc/rtsim/examples/, programs in libexec/rtsim/examples/"

cmake -S "$docs/examples" -B "$work/examples-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples-build" >/dev/null
echo "built the installed examples with find_package(rtsim)"
# The game's sprites come from its PNG through rtsim_add_sheet: a changed
# image makes the header again; a refused one fails the build and leaves
# the header as it was.
sprites=$work/examples-build/rtsim_sheets/example_breakout/breakout_sprites.h
cp "$sprites" "$work/sprites.h"
cp "$docs/examples/breakout/sprites.png" "$work/sprites.png"
convert -size 96x8 xc:none -define png:color-type=3 png8:"$docs/examples/breakout/sprites.png"
cmake --build "$work/examples-build" >/dev/null
! cmp -s "$sprites" "$work/sprites.h" && grep -q "of 1 palette entry;" "$sprites" ||
  { echo "FAIL: a changed sprites.png did not make breakout_sprites.h again"; exit 1; }
echo "not an image" >"$docs/examples/breakout/sprites.png"
! cmake --build "$work/examples-build" >"$work/refused.log" 2>&1 && grep -q "sprites.png: not a PNG image" "$work/refused.log" ||
  { echo "FAIL: a refused sprites.png did not fail the build with its reason"; cat "$work/refused.log"; exit 1; }
cp "$work/sprites.png" "$docs/examples/breakout/sprites.png"
cmake --build "$work/examples-build" >/dev/null
cmp -s "$sprites" "$work/sprites.h" || { echo "FAIL: the sprites' header is not made again from the PNG"; exit 1; }
echo "ok: rtsim_add_sheet makes the game's sprites header again when its PNG changes, and fails on a refused one"
# Runs until it is stopped: it must still be running after its start-up.
status=0
"$here/../support/with-xvfb" timeout 4 "$work/examples-build/sprites" 2>/dev/null || status=$?
[ "$status" = 124 ] || { echo "FAIL: the sprites example built from the installed sources ended with status $status"; exit 1; }
[ -f "$work/examples-build/tune.psg" ] || { echo "FAIL: the sound example's music is not beside it"; exit 1; }
echo "ok: the sprites example built from the installed package runs"

# The kit: a library of its own, which a program without it does not link.
[ -f "$prefix/lib/librtsim_kit.a" ] || { echo "FAIL: lib/librtsim_kit.a is not installed"; exit 1; }
[ "$(pkg-config --libs rtsim-kit | grep -o -- '-lrtsim[_a-z]*' | tr '\n' ' ')" = "-lrtsim_kit -lrtsim " ] ||
  { echo "FAIL: pkg-config --libs rtsim-kit gives '$(pkg-config --libs rtsim-kit)'"; exit 1; }
! pkg-config --libs --static rtsim | grep -q rtsim_kit || { echo "FAIL: rtsim.pc links the kit"; exit 1; }
! nm "$work/pc-consumer" | grep -q ' T rtk_' || { echo "FAIL: a program without the kit has the kit in it"; exit 1; }
for line in "--libs" "--static --libs"; do
  # The timing example uses the C library's maths itself.
  cc -Wl,--as-needed -o "$work/pc-timing" "$docs/examples/timing/timing.c" $(pkg-config --cflags $line rtsim-kit) -lm
  status=0
  "$here/../support/with-xvfb" timeout 4 "$work/pc-timing" 2>/dev/null || status=$?
  [ "$status" = 124 ] || { echo "FAIL: the timing example built with pkg-config $line rtsim-kit ended with status $status"; exit 1; }
done
echo "ok: the kit installed as librtsim_kit with rtsim-kit.pc; the timing example, which writes with it, built with pkg-config --libs rtsim-kit (and --static) and runs"

# A small game of a user's, built from the installed package by the
# README's own lines (find_package and rtsim::kit; pkg-config rtsim-kit):
# its save slot counts its runs across two of them, each a round of its own
# frames that ends by itself.
cmake -S "$here/game" -B "$work/game-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/game-build" >/dev/null
cc -Wl,--as-needed -o "$work/pc-game" "$here/game/game.c" $(pkg-config --cflags --libs rtsim-kit)
for game in "$work/game-build/game" "$work/pc-game"; do
  export XDG_DATA_HOME="$work/data-$(basename "$game")"
  for run in 1 2; do
    out=$(cd "$work/game-build" && "$here/../support/with-xvfb" timeout 60 "$game" 2>/dev/null)
    [ "$out" = "run $run, best 0: HELLO FROM A FILE"$'\n'"game over, score 0" ] ||
      { echo "FAIL: $(basename "$game")'s run $run printed '$out'"; exit 1; }
  done
  [ -f "$XDG_DATA_HOME/rtsim/$(basename "$game")/runs" ] || { echo "FAIL: no slot in $XDG_DATA_HOME"; exit 1; }
done
echo "ok: a game built with find_package(rtsim) and with pkg-config rtsim-kit keeps its save slot across two runs"

# The README's own first game and CMake lines, as a reader copies them.
mkdir "$work/readme-game"
awk '/^```c$/ {on = 1; next} on && /^```$/ {exit} on' "$source/README.md" >"$work/readme-game/mygame.c"
awk '/^```cmake$/ {on = 1; next} on && /^```$/ {exit} on' "$source/README.md" >"$work/readme-game/CMakeLists.txt"
grep -q rtk_SaveData "$work/readme-game/mygame.c" && grep -q rtsim_add_web_page "$work/readme-game/CMakeLists.txt" ||
  { echo "FAIL: the README's first C and CMake blocks are not the quick start's game"; exit 1; }
cmake -S "$work/readme-game" -B "$work/readme-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/readme-build" >/dev/null
cc -Wall -Wextra -Werror -o "$work/pc-mygame" "$work/readme-game/mygame.c" $(pkg-config --cflags --libs rtsim-kit)
export XDG_DATA_HOME="$work/data-mygame"
status=0
"$here/../support/with-xvfb" timeout 4 "$work/readme-build/mygame" 2>/dev/null || status=$?
[ "$status" = 124 ] || { echo "FAIL: the README's game ended with status $status"; exit 1; }
echo "ok: the README's game builds with its CMake lines and its pkg-config line, and runs"
