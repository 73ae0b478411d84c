"""End to end: the browser build installed as a package, and a small game
of a user's built on it outside the tree, run in a real, headless Chromium.

- The install holds the library, the kit and the web layer built for the
  browser, the headers, the page's template and script, the CMake package
  and rtsim-web.pc.
- The game (tests/install/game), configured with emcmake against the
  installed package, becomes game.html beside game.js and game.wasm, with
  its file embedded; its page is under 400 KB.
- The same game beside rtsim's sources (add_subdirectory) makes its page
  with the same function; built with emcc and rtsim-web.pc alone, its
  page made from the installed template.
- Each page runs its round to its end, showing the file's line; the save
  slot counts the page's runs across a reload, each page's apart.
- The installed game's page, and the plain one, show the keys held: a
  stand-in gamepad's start held from the first frame pauses the round,
  which then waits; the pad's buttons, d-pad and stick, and with touch
  emulation the page's touch controls (those the build chose, the default
  ones on the plain page), hold their keys, one or two at once, and let
  them go; a touch of ENTER goes on, and the round ends.

usage: web_package_test.py BUILD_WEB SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import browser
from desktop import check, fail

PAGE_LIMIT = 400 * 1024
ROUND_FRAMES = 100  # the game's

# The pad's changes (window.testPads[0]'s) and the keys they hold.
PAD_PRESSES = [
    ("buttons[0].pressed", "true", "false", "SPACE"),
    ("buttons[1].pressed", "true", "false", "LEFT CTRL"),
    ("buttons[2].pressed", "true", "false", "Z"),
    ("buttons[3].pressed", "true", "false", "X"),
    ("buttons[12].pressed", "true", "false", "UP"),
    ("buttons[13].pressed", "true", "false", "DOWN"),
    ("buttons[14].pressed", "true", "false", "LEFT"),
    ("buttons[15].pressed", "true", "false", "RIGHT"),
    ("axes[0]", "-0.9", "0", "LEFT"),
    ("axes[1]", "0.9", "0", "DOWN"),
]
# How the game names a matrix key, where its name is not the key's own.
SHOWN = {"LCONTROL": "LEFT CTRL"}
EMCMAKE = "/usr/bin/emcmake"


def run(*args, cwd=None):
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        fail("%s failed:\n%s%s" % (" ".join(args), result.stdout[-3000:], result.stderr[-3000:]))


def build_game(source, build, *options, folder=""):
    """Configures and builds; the game's page is made in `folder` of the
    build."""
    run(EMCMAKE, "cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", *options)
    run("cmake", "--build", build, "-j", "4")
    for suffix in ("html", "js", "wasm"):
        check(os.path.isfile(os.path.join(build, folder, "game." + suffix)), "game.%s made in %s"
              % (suffix, os.path.join(build, folder)))


def play_round(page, path, run_number):
    """Loads the page and waits for the game's round to end; the text it
    printed."""
    page.navigate(path)
    if not page.wait_for("Module.rtsim && Module.rtsim.ended !== null", 60):
        fail("%s: the round did not end (presentations: %s, errors: %s)"
             % (path, page.evaluate("Module.rtsim && Module.rtsim.presentations"), page.errors()))
    check(page.evaluate("Module.rtsim.ended") == 0, "%s ended with status 0" % path)
    printed = page.evaluate("document.getElementById('output').textContent")
    want = "run %d, best 0: HELLO FROM A FILE\n" % run_number
    check(printed.startswith(want), "%s printed %r, wanting %r first" % (path, printed, want))
    return printed


def shows_keys_held(page, path, touch_keys):
    """The game's page shows the keys held by the stand-in pad and by its
    touch controls (`touch_keys`, in order), start held at its load."""
    page.navigate(path)
    if not page.wait_for("document.getElementById('output').textContent.includes('paused')", 60):
        fail("%s: the pad's start did not pause the round: %s" % (path, page.printed()))
    check(page.printed()[1:] == ["keys: ENTER", "paused"], "%s: start held Enter, which paused the round: %s"
          % (path, page.printed()))

    def keys(action, want, message):
        got = page.printed_after(action, len(want))
        check(got == want, "%s: %s: printed %s (want %s)" % (path, message, got, want))

    pad = "testPads[0]."
    keys(pad + "buttons[9].pressed = false", ["keys: NONE"], "start let go")
    waited = page.wait_for("Module.rtsim.presentations > %d"
                           % (page.evaluate("Module.rtsim.presentations") + ROUND_FRAMES + 20), 60)
    check(waited and page.evaluate("Module.rtsim.ended") is None, "%s: the paused round waits past its frames"
          % path)
    for control, down, up, name in PAD_PRESSES:
        keys(pad + control + " = " + down, ["keys: " + name], "the pad's %s held %s" % (control, name))
        keys(pad + control + " = " + up, ["keys: NONE"], "and let it go")
    keys(pad + "buttons[0].pressed = true; " + pad + "axes[0] = 0.9", ["keys: SPACE, RIGHT"],
         "the south button and the stick right at once held Space and Right")
    keys(pad + "buttons[0].pressed = false; " + pad + "axes[0] = 0", ["keys: NONE"], "and let both go")

    controls = page.touch_controls()
    check([c[0] for c in controls] == touch_keys and all(c[5] for c in controls),
          "%s: the page shows the touch controls %s: %s" % (path, touch_keys, controls))
    at = page.touch_centres()
    for key in touch_keys:
        if key == "ENTER":
            continue  # the last, as it goes on
        keys(lambda: page.touch("touchStart", (0, at[key])), ["keys: " + SHOWN.get(key, key)],
             "a finger on %s held it" % key)
        keys(lambda: page.touch("touchEnd"), ["keys: NONE"], "and lifted, let it go")
    keys(lambda: page.touch("touchStart", (0, at["LEFT"]), (1, at["RIGHT"])), ["keys: LEFT, RIGHT"],
         "two fingers held Left and Right")
    keys(lambda: page.touch("touchEnd"), ["keys: NONE"], "and lifted, let both go")
    keys(lambda: page.touch("touchStart", (0, at["ENTER"])), ["keys: ENTER", "playing"],
         "a finger on ENTER went on with the round")
    keys(lambda: page.touch("touchEnd"), ["keys: NONE"], "and lifted, let it go")
    if not page.wait_for("Module.rtsim.ended !== null", 30):
        fail("%s: the round did not end after it went on" % path)
    check(page.evaluate("Module.rtsim.ended") == 0 and page.printed()[-1].startswith("game over"),
          "%s: the round ended: %s" % (path, page.printed()[-3:]))


def main():
    build_dir, source = sys.argv[1], os.path.abspath(sys.argv[2])
    os.environ.setdefault("NODE_PATH", "/usr/share/nodejs")
    os.environ.setdefault("EMSDK_PYTHON", "/usr/bin/python3")
    work = tempfile.mkdtemp(prefix="rtsim-web-package-")
    try:
        prefix = os.path.join(work, "prefix")
        run("cmake", "--install", build_dir, "--prefix", prefix)
        for name in ("lib/librtsim.a", "lib/librtsim_kit.a", "lib/librtsim_web.a", "include/rtsim/rtsim.h",
                     "include/rtsim/rtsim_kit.h", "share/rtsim/web/page.html.in", "share/rtsim/web/rtsim.js",
                     "share/rtsim/web/rtsimWebPage.cmake", "lib/cmake/rtsim/rtsimConfig.cmake",
                     "lib/pkgconfig/rtsim-web.pc", "share/doc/rtsim/LICENSE"):
            check(os.path.isfile(os.path.join(prefix, name)), "installed: %s" % name)
        check(not os.path.exists(os.path.join(prefix, "include", "allegro.h")),
              "the web layer's allegro.h stays out of the install")

        game = os.path.join(work, "game")
        shutil.copytree(os.path.join(source, "tests", "install", "game"), game)
        installed = os.path.join(work, "installed")
        # Emscripten's toolchain looks for packages under its roots alone: the
        # prefix is one.
        build_game(game, installed, "-DCMAKE_FIND_ROOT_PATH=" + prefix)
        size = sum(os.path.getsize(os.path.join(installed, "game." + s)) for s in ("html", "js", "wasm"))
        check(size < PAGE_LIMIT, "the game's page is %d bytes (html, js, wasm with its file), under %d"
              % (size, PAGE_LIMIT))

        # Without CMake: emcc with rtsim-web.pc, and the page made from the
        # template by hand, as the README says.
        plain = os.path.join(work, "plain")
        os.makedirs(plain)
        env_path = os.path.join(prefix, "lib", "pkgconfig")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "rtsim-web"], capture_output=True, text=True,
                               env=dict(os.environ, PKG_CONFIG_PATH=env_path), check=True).stdout.split()
        run("emcc", "-O2", os.path.join(game, "game.c"), "-o", os.path.join(plain, "game.js"),
            "--embed-file", os.path.join(game, "greeting.txt") + "@/greeting.txt", *flags)
        with open(os.path.join(prefix, "share", "rtsim", "web", "page.html.in")) as f:
            template = f.read()
        # As the README's sed line makes it: every setting of the template.
        page = (template.replace("@PROGRAM@", "game").replace("@ARGUMENTS@", "[]")
                .replace("@FILES_HIDDEN@", "hidden").replace("@TOUCH_KEYS@", "null"))
        check(not re.search(r"@[A-Z_]+@", page), "the README's settings fill every one of the template's")
        with open(os.path.join(plain, "game.html"), "w") as f:
            f.write(page)

        # Beside rtsim's sources: a project of the user's that adds them
        # first, and the game after.
        beside = os.path.join(work, "beside")
        os.makedirs(beside)
        with open(os.path.join(beside, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.21)\nproject(beside LANGUAGES C CXX)\n"
                    "add_subdirectory(%s rtsim EXCLUDE_FROM_ALL)\nadd_subdirectory(%s game)\n" % (source, game))
        build_game(beside, os.path.join(beside, "build"), folder="game")
        os.rename(os.path.join(beside, "build", "game"), os.path.join(work, "beside-page"))

        # Tall enough to show the touch controls under the picture.
        with browser.Session(work, window=(1024, 1000)) as session:
            page = browser.Page(session.devtools, session.server)
            play_round(page, "installed/game.html", 1)
            play_round(page, "installed/game.html", 2)
            kept = page.evaluate("localStorage.getItem('rtsim:/installed/game.html:runs')")
            check(kept == "AgAAAA==", "the page's slot holds the run count 2, as base64: %r" % kept)
            play_round(page, "beside-page/game.html", 1)
            play_round(page, "plain/game.html", 1)
            play_round(page, "installed/game.html", 3)
            # Every page from here on has the stand-in pad, its start held
            # from the load, and a touch screen.
            session.stand_in_pads("window.testPads[0].buttons[9].pressed = true;")
            session.emulate_touch(True)
            shows_keys_held(page, "installed/game.html", ["LEFT", "RIGHT", "ENTER"])
            shows_keys_held(page, "plain/game.html", browser.DEFAULT_TOUCH_KEYS)
            errors = page.errors()
            check(not errors, "the pages reported no errors: %s" % errors)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
