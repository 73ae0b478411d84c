"""End to end: rtsim-demo started, stopped and started again in one process.

The test program runs the demo's whole run twice: each run starts the
library, shows the test card until a close request, and shuts the library
down. Both runs must show their blank start-up frames and then the card
pixel for pixel, and end with status 0, and the program with them.

usage: restart_test.py DEMO_TWICE
"""

import sys

import desktop
from demo_test import test_card, wait_for_picture
from picture import describe_mismatch, expected_window
from desktop import check


def main(program_path):
    desktop.require_tools()
    want = expected_window(test_card())
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([program_path], xvfb.env())
        try:
            black = bytes(len(want))
            for run in (1, 2):
                wid = desktop.find_window(xvfb)
                # Each start-up shows its blank frames first, so the second
                # run's card is its own, not the first run's left on screen.
                shot = wait_for_picture(xvfb, wid, black, 10)
                check(shot.data == black, "run %d starts with its blank frames" % run)
                shot = wait_for_picture(xvfb, wid, want, 10)
                check(shot.data == want, "run %d shows the test card pixel for pixel (mismatch: %s)"
                      % (run, describe_mismatch(shot, want)))
                desktop.close_request(xvfb, wid)
                check(program.expect_line("run %d ended" % run, 5) == "run %d ended 0" % run,
                      "run %d ended on the close request with status 0" % run)
            check(program.wait(5) == 0, "the program ended with status 0 after both runs")
        finally:
            program.kill()


if __name__ == "__main__":
    main(sys.argv[1])
