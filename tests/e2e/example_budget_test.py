"""End to end: the budget example measures, in a real X server, how much
work fits a frame; its table must agree with the reference and the docs.

For every kind of work the count it measured to keep 50 frames a second
must be the largest n with n x (the cycles the reference gives each) below
a frame of 425448 cycles, and one more must halve the rate to 25. The
table in docs/porting.md (between its budget-table markers) must be the
table it printed; with --write-docs the test writes it there instead.

usage: example_budget_test.py BUDGET [--write-docs]
"""

import os
import re
import subprocess
import sys

import desktop
import examples
from desktop import check, fail, require

CYCLES_PER_FRAME = 425448
PORTING = os.path.join(examples.TOP, "docs", "porting.md")
BEGIN = "<!-- budget table: made by tests/e2e/example_budget_test.py --write-docs -->"
END = "<!-- end of the budget table -->"


def main(program, write_docs):
    desktop.require_tools()
    with desktop.Xvfb() as xvfb:
        silent = {"ALSA_CONFIG_PATH": os.devnull}
        result = subprocess.run([program], env=xvfb.env(**silent), capture_output=True, text=True, timeout=240)
    check(result.returncode == 0, "budget ran to its end with status 0")
    lines = [l for l in result.stdout.splitlines() if l.startswith("|")]
    for line in lines:
        print("  " + line)
    rows = [re.match(r"\| (.+?) \| (\d+) \| .+? \| (\d+) \| (\d+) fps \|$", l) for l in lines[2:]]
    require(len(rows) >= 5 and all(rows), "it printed a table of %d kinds of work" % len(rows))
    for m in rows:
        what, cycles, fit, over = m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4))
        predicted = (CYCLES_PER_FRAME - 1) // cycles
        check(fit == predicted and over == 25, "%s: %d fit a frame (%d cycles each: %d predicted), one more: %d fps"
              % (what, fit, cycles, predicted, over))
    table = "\n".join(lines)
    with open(PORTING) as f:
        page = f.read()
    start, end = page.find(BEGIN), page.find(END)
    if start < 0 or end < start:
        fail("docs/porting.md has no budget-table markers")
    if write_docs:
        with open(PORTING, "w") as f:
            f.write(page[:start + len(BEGIN)] + "\n" + table + "\n" + page[end:])
        print("wrote the table into docs/porting.md")
    else:
        check(page[start + len(BEGIN):end].strip() == table, "docs/porting.md holds this table")


if __name__ == "__main__":
    main(sys.argv[1], "--write-docs" in sys.argv[2:])
