"""End to end: rtsim-demo on a machine without a sound device.

The program runs under an ALSA configuration that names no default device
(ALSA_CONFIG_PATH; none at all: /dev/null), shows its window and ends on a
close request with status 0. On standard error it says once, in a line of
the library's own, that it runs without sound, quoting alsa-lib's reason,
and alsa-lib's own lines ("ALSA lib ...: Unknown PCM default") are not
there; RTSIM_QUIET set to anything but empty or 0 leaves even that line
out.

usage: no_sound_test.py DEMO
"""

import os
import sys
import tempfile

import desktop
from desktop import check, scenario

NO_DEFAULT_DEVICE = "pcm.nothing { type null }\n"
SAYS = "rtsim: no sound device"

# (name, configuration or None for /dev/null, RTSIM_QUIET or None, lines wanted)
CASES = [
    ("no default device", NO_DEFAULT_DEVICE, None, 1),
    ("no configuration at all", None, None, 1),
    ("quiet asked", NO_DEFAULT_DEVICE, "1", 0),
    ("quiet set to 0", NO_DEFAULT_DEVICE, "0", 1),
    ("quiet set empty", NO_DEFAULT_DEVICE, "", 1),
]


def run_once(demo, config_path, quiet):
    """The program's standard error from start to a close request."""
    with desktop.Xvfb() as xvfb:
        env = xvfb.env(ALSA_CONFIG_PATH=config_path)
        env.pop("RTSIM_QUIET", None)
        if quiet is not None:
            env["RTSIM_QUIET"] = quiet
        program = desktop.Program([demo], env)
        try:
            wid = desktop.find_window(xvfb)
            desktop.close_request(xvfb, wid)
            check(program.wait(10) == 0, "a close request ended it with status 0")
        finally:
            program.kill()
        return program.stderr_at_end()


@scenario
def without_sound(demo, workdir, name, config, quiet, wanted):
    config_path = "/dev/null"
    if config is not None:
        config_path = os.path.join(workdir, "asound.conf")
        with open(config_path, "w") as f:
            f.write(config)
    stderr = run_once(demo, config_path, quiet)
    print("%s: standard error %r" % (name, stderr))
    lines = stderr.splitlines()
    ours = [line for line in lines if line.startswith("rtsim:")]
    check(len(ours) == wanted and all(line.startswith(SAYS) and line.endswith("running without sound")
                                      for line in ours),
          "%s: %d line(s) of the library's saying it runs without sound" % (name, wanted))
    if wanted:
        check("Unknown PCM default" in ours[0], "%s: the line quotes alsa-lib's reason" % name)
    check(not [line for line in lines if line.startswith("ALSA lib")], "%s: no line of alsa-lib's own" % name)


def main(demo):
    desktop.require_tools()
    with tempfile.TemporaryDirectory() as workdir:
        for case in CASES:
            without_sound(demo, workdir, *case)


if __name__ == "__main__":
    main(sys.argv[1])
