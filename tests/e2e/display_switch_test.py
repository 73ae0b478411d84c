"""End to end: 100 display switches (Alt+Enter) of rtsim-play, watched in the
X server and heard through the captured audio path.

- The program's resources in the X server, as its X-Resource extension
  counts them: after 100 switches the program holds as many pixmaps, and
  as many bytes of them, as before the first, and the window still has its
  icon. (Allegro makes the window's icon anew at every mode set and
  forgets the old one; the library frees each icon that no window shows
  any more.)
- The sound: a steady tone plays through every switch; each switch silences
  it for a moment only (the stream stops while the mode is set), and the
  tone is there again after the last one. The silence per switch is printed.

Each switch is made as a user makes it, with the keys held until the
program's display state has changed, then released until the program has
seen them up, so that no switch is missed or doubled however slow the
machine. A press that no window took (the focus left on the window of the
mode before: there is no window manager) is made again on the window shown.

usage: display_switch_test.py RTSIM_PLAY [SWITCHES]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import audio
import desktop
import memory
import music
from desktop import check, fail

SWITCHES = 100
TONE_PERIOD = 100
# The tone's flat runs last (period + 1) x 16 / 2 chip clocks, about 22
# samples; a run of one level longer than this is silence.
SILENT_RUN = 0.003
# A switch that silences the sound for longer than this lost it.
LONGEST_SILENCE = 0.25
# A mode set of the sanitized build on a small busy machine was seen to
# take more than 5 s.
STATE_CHANGE_WITHIN = 20
PRESSES = 3


def x_resources(xvfb, pid):
    """(pixmaps, pixmap bytes) that the X server holds for the program."""
    from Xlib import display
    from Xlib.ext import res

    d = display.Display(xvfb.display)
    try:
        for client in d.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}]).ids:
            if client.value and client.value[0] == pid:
                types = d.res_query_client_resources(client.spec.client).types
                counts = {d.get_atom_name(t.resource_type): t.count for t in types}
                return counts.get("PIXMAP", 0), d.res_query_client_pixmap_bytes(client.spec.client).bytes
    finally:
        d.close()
    fail("the X server knows no client of process %d" % pid)


def icon_shown(xvfb, wid):
    """Whether the window's hints name an icon that the X server holds."""
    from Xlib import Xutil, display, error

    d = display.Display(xvfb.display)
    try:
        hints = d.create_resource_object("window", int(wid)).get_wm_hints()
        if not hints or not hints.flags & Xutil.IconPixmapHint:
            return False
        try:
            hints.icon_pixmap.get_geometry()
        except error.XError:
            return False
        return True
    finally:
        d.close()


def became(variables, name, value):
    """Whether the variable takes the value within STATE_CHANGE_WITHIN."""
    deadline = time.time() + STATE_CHANGE_WITHIN
    while variables.u32(name) != value:
        if time.time() > deadline:
            return False
        time.sleep(0.005)
    return True


def switch(xvfb, variables):
    """One Alt+Enter: held until the display state flips, released until the
    program has seen the keys up. Returns how many presses it took: with no
    window manager the keyboard's focus may stay on the window of the mode
    before, whose keys then reach nobody; the window shown is focused and
    the keys pressed again then, up to PRESSES times."""
    before = variables.u32("__rt_fullscreen")
    for press in range(1, PRESSES + 1):
        if press > 1:
            desktop.focus(xvfb, desktop.find_window(xvfb, STATE_CHANGE_WITHIN))
        subprocess.run(["xdotool", "keydown", "alt+Return"], env=xvfb.env(), check=True)
        flipped = became(variables, "__rt_fullscreen", before ^ 0xFFFFFFFF)
        subprocess.run(["xdotool", "keyup", "alt+Return"], env=xvfb.env(), check=True)
        if not became(variables, "__rt_altenterheld", 0):
            fail("the program did not see Alt+Enter released within %d s" % STATE_CHANGE_WITHIN)
        if flipped:
            return press
    fail("__rt_fullscreen did not change in %d presses of Alt+Enter, %d s each" % (PRESSES, STATE_CHANGE_WITHIN))


def silences(samples):
    """The runs of one level longer than SILENT_RUN, in seconds."""
    out, start = [], 0
    for i in range(1, len(samples) + 1):
        if i == len(samples) or samples[i] != samples[start]:
            if (i - start) / audio.RATE > SILENT_RUN:
                out.append((start / audio.RATE, (i - start) / audio.RATE))
            start = i
    return out


def main(play, switches):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-switch-")
    jack = None
    try:
        tone = music.write_frames(os.path.join(workdir, "tone.psg"),
                                  [music.tone_writes(TONE_PERIOD, 15)] * 500)
        jack = audio.Jack(workdir)
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([play, tone], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                time.sleep(2)  # the start-up frames, then the tone plays
                desktop.focus(xvfb, wid)
                variables = memory.Variables(program.proc.pid, play)
                before = x_resources(xvfb, program.proc.pid)
                started = os.path.getsize(capture) // 4
                presses = [switch(xvfb, variables) for _ in range(switches)]
                print("  %d presses for %d switches" % (sum(presses), switches))
                ended = os.path.getsize(capture) // 4
                time.sleep(1.5)
                later = os.path.getsize(capture) // 4
                after = x_resources(xvfb, program.proc.pid)
                print("  pixmaps before %d (%d bytes), after %d switches %d (%d bytes)"
                      % (before[0], before[1], switches, after[0], after[1]))
                check(after == before, "after %d switches the program holds the pixmaps it held before"
                      % switches)
                check(program.proc.poll() is None, "rtsim-play runs on")
                if variables.u32("__rt_fullscreen"):
                    switch(xvfb, variables)
                wid = desktop.find_window(xvfb)
                check(icon_shown(xvfb, wid), "the window still shows its icon")
                desktop.escape_ends(xvfb, wid, program, "rtsim-play")
            finally:
                program.kill()
        left = audio.left_channel(capture)
        # What the device writes lags the switches by its buffer.
        settled = ended + int(LONGEST_SILENCE * audio.RATE)
        gaps = silences(left[started:settled])
        total = sum(g for _, g in gaps)
        longest = max((g for _, g in gaps), default=0)
        print("  silence: %.1f ms a switch on average, %.1f ms at most, %d gaps"
              % (1000 * total / switches, 1000 * longest, len(gaps)))
        check(longest <= LONGEST_SILENCE, "no switch silenced the tone for more than %.2f s (%.3f s)"
              % (LONGEST_SILENCE, longest))
        # Half a second, a second or more after the last switch.
        tail = left[max(settled, later - audio.RATE // 2):later]
        check(len(tail) > 0 and not silences(tail) and max(tail) - min(tail) > 1000,
              "the tone plays on after the last switch (%d samples, silences %s)" % (len(tail), silences(tail)))
    finally:
        if jack:
            jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else SWITCHES)
