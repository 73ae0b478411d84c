#!/usr/bin/env bash
# Runs a fuzz target for a bounded time on a seed corpus made of the unit
# tests' fixture files.
# usage: run_fuzz.sh FUZZER SEEDING_TEST_BINARY SECONDS
set -euo pipefail
fuzzer=$1 seeder=$2 seconds=$3
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
RTSIM_PSG_SEED_DIR="$corpus" "$seeder" --gtest_brief=1 >/dev/null
echo "seeds: $(ls "$corpus" | wc -l) fixture files"
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 "$corpus"
