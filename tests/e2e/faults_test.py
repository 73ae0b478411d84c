"""End to end: faults a user meets.

- No sound device (an ALSA configuration with no device, so Allegro's sound
  start-up fails): rtsim-demo and rtsim-play run on, silent, and end with
  status 0 as usual.
- A PSG file cut short while rtsim-play plays it: the player goes on (its
  music, looped, now ends at the cut) and ends with status 0 on Esc.
- No display: rtsim-demo and rtsim-play end with status 1 and their message
  within 3 s.

usage: faults_test.py RTSIM_DEMO RTSIM_PLAY
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import desktop
import music
from desktop import check, scenario

RUN_SECONDS = 4


@scenario
def run_then_end(xvfb, args, env, end):
    """Runs a program for a while; it must still run, then end with status 0."""
    program = desktop.Program(args, xvfb.env(**env))
    try:
        wid = desktop.find_window(xvfb)
        time.sleep(RUN_SECONDS)
        check(program.proc.poll() is None, "%s runs on" % os.path.basename(args[0]))
        end(xvfb, wid, program)
        status = program.wait(5)
        check(status == 0, "%s ended with status 0" % os.path.basename(args[0]))
    finally:
        program.kill()


def close(xvfb, wid, program):
    desktop.close_request(xvfb, wid)


def escape(xvfb, wid, program):
    desktop.focus(xvfb, wid)
    desktop.hold_keys(xvfb, "Escape", 0.2)


def main(demo, play):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-faults-")
    try:
        tune = music.write_tune(os.path.join(workdir, "tune.psg"), frames=1000)
        no_device = os.path.join(workdir, "no-device.conf")
        open(no_device, "w").close()
        silent = {"ALSA_CONFIG_PATH": no_device}
        with desktop.Xvfb() as xvfb:
            run_then_end(xvfb, [demo], silent, close)
            run_then_end(xvfb, [play, tune], silent, escape)

            def cut_then_escape(xvfb, wid, program):
                # Cut inside a register write of the second frame. The player
                # meets the cut once it has played what it had read ahead.
                os.truncate(tune, 32)
                time.sleep(6)
                check(program.proc.poll() is None, "rtsim-play runs on after its file was cut")
                escape(xvfb, wid, program)

            run_then_end(xvfb, [play, tune], silent, cut_then_escape)

        music.write_tune(tune)
        no_display(demo, play, tune)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


@scenario
def no_display(demo, play, tune):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    message = "no X display (DISPLAY is not set)"
    for args, name in (([demo], "rtsim-demo"), ([play, tune], "rtsim-play")):
        started = time.time()
        result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=10)
        took = time.time() - started
        lines = result.stderr.splitlines()
        check(result.returncode == 1 and took <= 3 and len(lines) == 1
              and lines[0] == name + ": " + message,
              "without a display %s ends with status 1 in %.2f s: %r" % (name, took, result.stderr.strip()))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
