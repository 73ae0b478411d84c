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

        with browser.Session(work) as session:
            page = browser.Page(session.devtools, session.server)
            play_round(page, "installed/game.html", 1)
            play_round(page, "installed/game.html", 2)
            kept = page.evaluate("localStorage.getItem('rtsim:/installed/game.html:runs')")
            check(kept == "AgAAAA==", "the page's slot holds the run count 2, as base64: %r" % kept)
            play_round(page, "beside-page/game.html", 1)
            play_round(page, "plain/game.html", 1)
            play_round(page, "installed/game.html", 3)
            errors = page.errors()
            check(not errors, "the pages reported no errors: %s" % errors)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
