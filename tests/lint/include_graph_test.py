"""The include graph's check against small trees of its own: a circle that only a header and its source taken as
one make, a circle of folders, the runtime's faces included back from a subsystem, includes resolved through the
include roots (quoted beside the file first, angle brackets in the roots only), a made header, and an include that
reaches no file. Each tree is a folder without git, which the script walks.

usage: include_graph_test.py SCRIPT
"""

import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

CASES = [
    # (what the case shows, {file: its includes}, the status, words the output must hold)
    ('a header and its source are one unit: x.h -> y.h and y.c -> x.h close a circle',
     {'play/x.h': ['"y.h"'], 'play/y.h': [], 'play/y.c': ['"x.h"']},
     1, ['a circle of files: play/x -> play/y -> play/x', 'play/y.c includes play/x.h']),
    ('a circle of folders with no circle of units',
     {'graphics/g.cpp': ['"sound/s.h"'], 'sound/s.h': [], 'sound/t.cpp': ['"graphics/h.h"'], 'graphics/h.h': []},
     1, ['a circle of folders: graphics -> sound -> graphics', 'sound/t.cpp includes graphics/h.h']),
    ('a subsystem includes the runtime\'s faces back, and the runtime includes its header',
     {'runtime/clock.cpp': ['"sound/sound.h"', '"runtime/session.h"'], 'runtime/session.h': ['"runtime/runtime.h"'],
      'runtime/runtime.h': [], 'sound/sound.h': [], 'sound/ports.cpp': ['"runtime/session.h"', '"sound/sound.h"']},
     0, ['no circle']),
    ('but any other header of the runtime\'s included back closes a circle',
     {'runtime/clock.cpp': ['"sound/sound.h"'], 'runtime/display.h': [], 'sound/sound.h': [],
      'sound/ports.cpp': ['"runtime/display.h"']},
     1, ['a circle of folders: runtime -> sound -> runtime', 'sound/ports.cpp includes runtime/display.h']),
    ('angle brackets are looked up in the roots only: the kit\'s public header, not one beside the file',
     {'kit/rtsim/rtsim_kit.h': ['<rtsim/rtsim.h>'], 'runtime/rtsim/rtsim.h': [], 'kit/text.cpp': ['<rtsim/rtsim_kit.h>'],
      'play/rtsim/rtsim_kit.h': ['"../main.h"'], 'play/main.h': [], 'play/main.c': ['<rtsim/rtsim_kit.h>']},
     0, ['no circle']),
    ('a quoted name beside the file comes before the roots: play/rtsim/rtsim_kit.h is reached, closing a circle',
     {'kit/rtsim/rtsim_kit.h': [], 'play/rtsim/rtsim_kit.h': ['"../main.h"'], 'play/main.h': [],
      'play/main.c': ['"rtsim/rtsim_kit.h"']},
     1, ['a circle of files: play/main -> play/rtsim/rtsim_kit -> play/main']),
    ('a made sprite sheet resolves to no file and is no error; a name that is neither is',
     {'examples/CMakeLists.txt': 'rtsim_add_sheet(example_x x/sprites.png x_sprites)\n',
      'examples/x/x.c': ['"x_sprites.h"', '"missing.h"']},
     1, ['examples/x/x.c: #include "missing.h" resolves to no file']),
    ('a folder that the table of roots does not know is an error',
     {'elsewhere/a.c': ['"b.h"'], 'elsewhere/b.h': []},
     1, ['elsewhere/a.c: no include roots known']),
]


def make_tree(top, files):
    for path, content in files.items():
        os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(top, path), 'w', encoding='utf-8') as f:
            if isinstance(content, str):
                f.write(content)
            else:
                f.write(''.join(f'#include {name}\n' for name in content))


def main():
    failures = 0
    for title, files, status, words in CASES:
        with tempfile.TemporaryDirectory() as top:
            make_tree(top, files)
            run = subprocess.run([sys.executable, SCRIPT, '--top', top], capture_output=True, text=True)
        out = run.stdout + run.stderr
        missing = [w for w in words if w not in out]
        if run.returncode != status or missing:
            failures += 1
            print(f'FAIL: {title}: status {run.returncode} (expected {status}), missing {missing}\n{out}')
    if failures:
        print(f'{failures} of {len(CASES)} cases failed')
        return 1
    print(f'{len(CASES)} cases passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
