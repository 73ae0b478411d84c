"""End to end: a program on the library in a real X server.

The window opens at 640 x 480 and 8 bits a pixel and shows black after
start-up; 250 frames take 5 s; Alt+Enter switches to full screen and back,
once per press; a close request ends the program with status 0.

usage: spine_test.py PROBE
"""

import queue
import sys
import time

import desktop
from desktop import check


def no_line_within(program, prefix, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            line = program.lines.get(timeout=deadline - time.time())
        except queue.Empty:
            return True
        print("  program: " + line)
        if line.startswith(prefix):
            return False
    return True


def main(probe):
    desktop.require_tools()
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([probe], xvfb.env())
        try:
            program.expect_line("init -1", 10)
            check(program.expect_line("mode", 2) == "mode window 640x480 depth 8",
                  "a 640 x 480 window at 8 bits a pixel")
            wid = desktop.find_window(xvfb)
            check(desktop.window_geometry(xvfb, wid) == (640, 480), "the window is 640 x 480")
            shot = desktop.screenshot(xvfb, wid)
            check(set(zip(*[iter(shot.data)] * 3)) == {(0, 0, 0)}, "black after start-up")

            seconds = float(program.expect_line("250 frames", 15).split()[2])
            check(abs(seconds - 5.0) <= 0.1, "250 frames took %.3f s (5.0 s +- 2 %%)" % seconds)
            check(desktop.window_name(xvfb, wid) == "rtsim spine probe", "the window title was set")

            desktop.focus(xvfb, wid)
            desktop.hold_keys(xvfb, "alt+Return", 0.5)  # held across many frame boundaries
            check(program.expect_line("mode", 3) == "mode fullscreen 320x240 depth 8",
                  "Alt+Enter opened the 320 x 240 full screen")
            check(no_line_within(program, "mode", 1.0), "holding the keys switched only once")

            # The full screen grabs the keyboard: no window to focus.
            desktop.hold_keys(xvfb, "alt+Return", 0.1)
            check(program.expect_line("mode", 3) == "mode window 640x480 depth 8",
                  "Alt+Enter went back to the window")

            wid = desktop.find_window(xvfb)
            started = time.time()
            desktop.close_request(xvfb, wid)
            program.expect_line("quit", 2)
            status = program.wait(3)
            check(status == 0, "the close request ended the program with status 0 in %.2f s"
                  % (time.time() - started))
        finally:
            program.kill()


if __name__ == "__main__":
    main(sys.argv[1])
