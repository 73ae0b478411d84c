# What every test of the project shares, whatever folder defines it.

# Real PSG music made by others, for the tests that play it; they skip
# when the folder is missing.
set(RTSIM_MUSIC_DIR "${PROJECT_SOURCE_DIR}/../shared/psg" CACHE PATH "A folder of real PSG music for the tests")

# The environment of every test. The programs keep quiet about running
# without sound (many tests run them so, and read their standard error):
# the tests of those lines ask for them. In the sanitized build: full
# unwinding, so that the leak suppressions of the sound start-up match;
# every error fatal; and alsa-lib kept loaded to the end, so that the
# configuration it holds for good stays reachable when Allegro unloads its
# ALSA driver at exit.
set(RTSIM_TEST_ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/e2e" "RTSIM_QUIET=1")
if(RTSIM_SANITIZE)
  list(APPEND RTSIM_TEST_ENVIRONMENT
    "ASAN_OPTIONS=fast_unwind_on_malloc=0:detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LD_PRELOAD=libasound.so.2")
endif()
# A test exits with this status to say it was skipped.
set(RTSIM_SKIP_STATUS 77)

# Runs a command in an X server of its own.
set(RTSIM_WITH_XVFB ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb)
