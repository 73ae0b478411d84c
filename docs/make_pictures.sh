#!/usr/bin/env bash
# Makes the pictures of the docs again from the programs as they run (each
# end-to-end test saves the window it checked), the budget table of
# docs/porting.md from a new measurement, and docs/api.md from the headers.
# Needs the default build (scripts/build) and, for the sound example's
# picture, a JACK server of its own (as its test starts).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
py=/usr/bin/python3
e2e=tests/e2e
examples=build/examples
music=$(cmake -L -N build 2>/dev/null | sed -n 's/^RTSIM_MUSIC_DIR:PATH=//p')
$py $e2e/example_colours_test.py $examples/colours --save-screenshot docs/colours.png
$py $e2e/example_sprites_test.py $examples/sprites --save-screenshot docs/sprites.png
$py $e2e/example_sound_test.py $examples/sound "${music:-none}" --save-screenshot docs/sound.png
$py $e2e/example_timing_test.py $examples/timing --save-screenshot docs/timing.png
$py $e2e/example_keys_test.py $examples/keys --save-screenshot docs/keys.png
$py $e2e/example_breakout_test.py $examples/breakout --save-screenshot docs/breakout.png
$py $e2e/overlay_test.py build/tests/programs/replay_probe --save-screenshot docs/overlay.png
$py $e2e/example_budget_test.py $examples/budget --write-docs
$py docs/make_api.py
