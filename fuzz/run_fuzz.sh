#!/usr/bin/env bash
# Runs a fuzz target for a bounded time on a seed corpus made of the unit
# tests' fixture files (none when the seeding binary is -).
# usage: run_fuzz.sh FUZZER SEEDING_TEST_BINARY SECONDS
set -euo pipefail
fuzzer=$1 seeder=$2 seconds=$3
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
if [ "$seeder" != - ]; then
  RTSIM_PSG_SEED_DIR="$corpus" "$seeder" --gtest_brief=1 >/dev/null
fi
echo "seeds: $(ls "$corpus" | wc -l) fixture files"
# A failing input is printed in the log; nothing is left in the build.
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus"
