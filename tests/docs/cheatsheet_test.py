"""docs/cheatsheet.md against the public headers: every function of
rtsim.h and of the kit's rtsim_kit.h stands on the page, declared as its
header declares it (the same words, whatever the spacing), with what it
charges in brackets after it; and the page declares no function that the
headers lack.

usage: cheatsheet_test.py TOP
"""

import os
import re
import sys

HEADERS = [os.path.join("runtime", "rtsim", "rtsim.h"), os.path.join("kit", "rtsim", "rtsim_kit.h")]
DECLARATION = re.compile(r"^[A-Za-z][\w \*]*?\b((?:rt_|rtSim_|ay_|psg_|rtk_)\w+)\s*\(([^;]*)\);", re.M | re.S)

failures = []


def check(condition, message):
    print(("ok: " if condition else "FAIL: ") + message)
    if not condition:
        failures.append(message)


def words(text):
    return " ".join(re.sub(r"/\*.*?\*/", " ", text).replace("*", " * ").split())


def declarations(text):
    """Each function's name, its declaration's words, and what follows
    the declaration on its last line."""
    out = {}
    for m in DECLARATION.finditer(text):
        rest = text[m.end():text.find("\n", m.end())]
        out[m.group(1)] = (words(m.group(0)), rest)
    return out


def main(top):
    declared = {}
    for header in HEADERS:
        with open(os.path.join(top, header)) as f:
            declared.update(declarations(f.read()))
    with open(os.path.join(top, "docs", "cheatsheet.md")) as f:
        page = f.read()
    # Only the code blocks declare; the example of a main only calls.
    code = "\n".join(re.findall(r"```c\n(.*?)```", page, re.S))
    listed = declarations(code)
    check({"rt_Init", "psg_Pause", "rtk_DrawText"} <= set(declared),
          "the headers' %d functions read, rt_Init, psg_Pause and rtk_DrawText among them" % len(declared))
    for name in sorted(declared):
        if name not in listed:
            check(False, "%s is on the cheatsheet" % name)
            continue
        same = listed[name][0] == declared[name][0]
        cycles = re.search(r"\[[^\]]+\]\s*$", listed[name][1])
        check(same and cycles, "%s is on the cheatsheet as declared%s, with its cycles" % (
            name, "" if same else " (not: %r)" % listed[name][0]))
    for name in sorted(set(listed) - set(declared)):
        check(False, "the cheatsheet's %s is a function of a header" % name)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1])
