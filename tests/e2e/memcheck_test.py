"""rtsim-demo under valgrind memcheck in a real X server.

Runs the program for 10 s, closes it with a close request and reads
valgrind's XML report: no invalid read or write and no use of uninitialised
memory, and no bytes definitely lost from an allocation made by the
project's own code. Blocks that a dependency allocated and lost (ALSA's
set-up under install_sound) are listed but are the dependency's; errors
inside dependencies, should any appear, are suppressed with reasons in
tests/sanitizers/valgrind.supp.

usage: memcheck_test.py PROGRAM SOURCE_DIR [seconds]
"""

import os
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

import desktop
from desktop import check

ALLOCATORS = {"malloc", "calloc", "realloc", "operator new(unsigned long)",
              "operator new[](unsigned long)", "memalign", "posix_memalign"}


def frames(error):
    return error.findall("./stack[1]/frame")


def in_project(frame, source_dir):
    directory = frame.findtext("dir") or ""
    return directory.startswith(source_dir)


def describe(error):
    lines = [error.findtext("kind"), error.findtext("what") or error.findtext("xwhat/text") or ""]
    for frame in frames(error)[:12]:
        lines.append("    %s %s:%s" % (frame.findtext("fn"), frame.findtext("file"), frame.findtext("line")))
    return "\n".join(lines)


def made_by_project(error, source_dir):
    """Whether the first frame above the allocator is the project's code."""
    stack = frames(error)
    for i, frame in enumerate(stack):
        if frame.findtext("fn") in ALLOCATORS:
            continue
        return i > 0 and in_project(frame, source_dir)
    return False


def main(program, source_dir, seconds=10.0):
    desktop.require_tools()
    suppressions = os.path.join(source_dir, "tests", "sanitizers", "valgrind.supp")
    with tempfile.TemporaryDirectory() as work, desktop.Xvfb() as xvfb:
        report = os.path.join(work, "memcheck.xml")
        run = desktop.Program(
            ["valgrind", "--tool=memcheck", "--leak-check=full", "--num-callers=40",
             "--track-origins=yes", "--suppressions=" + suppressions,
             "--xml=yes", "--xml-file=" + report, program], xvfb.env())
        try:
            wid = desktop.find_window(xvfb, timeout=30)
            time.sleep(seconds)
            desktop.close_request(xvfb, wid)
            check(run.wait(30) == 0, "the program ended with status 0 after the close request")
        finally:
            run.kill()
        errors = ElementTree.parse(report).getroot().findall("error")

    memory = [e for e in errors if not e.findtext("kind").startswith("Leak_")]
    for e in memory:
        print(describe(e))
    check(not memory, "no invalid access and no use of uninitialised memory (%d found)" % len(memory))

    lost = [e for e in errors if e.findtext("kind") == "Leak_DefinitelyLost"]
    ours = [e for e in lost if made_by_project(e, source_dir)]
    for e in ours:
        print(describe(e))
    check(not ours, "no bytes definitely lost from the project's allocations (%d blocks)" % len(ours))
    for e in lost:
        if e not in ours:
            print("  left to the dependency: " + describe(e).splitlines()[1])


if __name__ == "__main__":
    main(sys.argv[1], os.path.realpath(sys.argv[2]), *(float(a) for a in sys.argv[3:]))
