"""End to end: what rtsim-play does with the files it is given, when they are
not what they should be, and when its memory is short. Real files, FIFOs,
symlinks, a socket, a scratch device node made with mknod in the test's own
folder (never a system device), and a second user (nobody) for permissions.

1. --wav's output: a new path, a regular file (replaced) and a symlink (its
   target written, new or replaced) are written; a FIFO, a device, a
   socket and a folder are refused with status 1 and their kind, at once,
   left as they were; so is the music file itself, by its path, a symlink
   or a hard link, before anything is written; "-" streams the WAV to
   standard output as it renders (the same bytes, its sizes unknown through
   a pipe or onto an appended file), a full one is reported, and a closed or
   read-only one is refused at once; a folder that nobody may write is
   refused for nobody. Nothing is ever left behind.
2. The usage written to a full standard output, and a --seconds below one
   sample, end with status 1 and the reason.
3. The list, played once as nobody: after the first file, an entry that was
   removed, one made a folder, one made a FIFO, one made unreadable and
   one made garbage are each skipped with one line on standard error (and
   one on the screen), and the last file plays; the program ends by itself
   with status 0. A list whose files have all gone ends with status 1 and
   the reason.
4. A file cut to its signature while it plays is skipped, the chip
   silenced: the next file of the list plays, silence, and the capture is
   silent from the cut on (no drone). A looping file that grows while it
   plays shows its new length when its music comes round, and plays on
   into its new part.
5. Memory limits: at 7 levels of `ulimit -v`, each run either plays in its
   window at its pace and ends with status 0, or ends with status 1 and
   "out of memory" (the program's, or the library's when Xlib found no
   memory for a reply of the X server); never a crash, a hang, an unpaced run or a silent full
   screen.

usage: play_files_test.py RTSIM_PLAY RTSIM_DEMO [--no-memory-limits]
  --no-memory-limits: leaves 5 out (a sanitized build cannot start under them)
"""

import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

import audio
import desktop
import ending
import music
import play_screen as screen
from desktop import check, fail

AT_ONCE = 3  # seconds: refusals need no window and no start-up
NOBODY = desktop.NOBODY
# What JACK's client library prints by itself when its memory is short.
JACK_NOISE = ("Cannot mmap shm segment", "Map shared memory segments exception", "Cannot start Jack client",
              "Cannot start channel", "Cannot open ", "jack_client_open", "Cannot create ", "Cannot connect")
MEMORY_LEVELS_MB = [16, 20, 23, 26, 29, 30, 48]
# Xlib takes a reply it has no memory for as a lost connection.
LOST_FOR_MEMORY = "rtsim: out of memory, the connection to the display is lost"


def run(args, **extra):
    started = time.time()
    try:
        if "stdout" not in extra:
            extra = dict(extra, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        result = subprocess.run(args, timeout=20, **extra)
    except subprocess.TimeoutExpired:
        fail("%s did not answer within 20 s" % " ".join(args))
    return result, time.time() - started


def leftovers(folder):
    return [n for n in os.listdir(folder) if ".partial-" in n]


def kind(path):
    mode = os.lstat(path).st_mode
    for test, name in ((stat.S_ISFIFO, "fifo"), (stat.S_ISCHR, "device"), (stat.S_ISSOCK, "socket"),
                       (stat.S_ISDIR, "folder"), (stat.S_ISLNK, "symlink"), (stat.S_ISREG, "file")):
        if test(mode):
            return name
    return "?"


def is_wav(path):
    with open(path, "rb") as f:
        head = f.read(12)
    return head[:4] == b"RIFF" and head[8:12] == b"WAVE"


def wav_outputs(play, workdir):
    folder = os.path.join(workdir, "wav")
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    song = music.write_frames(os.path.join(folder, "song.psg"), [music.tone_writes(100, 15)] * 25)
    with open(song, "rb") as f:
        song_bytes = f.read()
    at = lambda name: os.path.join(folder, name)
    # What can be written, and where the WAV must then be.
    with open(at("old.wav"), "w") as f:
        f.write("an older file\n")
    shutil.copy(at("old.wav"), at("target.wav"))
    os.symlink("target.wav", at("link.wav"))
    os.mkdir(at("sub"))
    os.symlink("sub/new.wav", at("dangling.wav"))
    for out, lands in (("new.wav", "new.wav"), ("old.wav", "old.wav"), ("link.wav", "target.wav"),
                       ("dangling.wav", "sub/new.wav")):
        result, took = run([play, "--wav", at(out), song])
        check(result.returncode == 0 and is_wav(at(lands)) and not leftovers(folder) and
              not leftovers(at("sub")), "--wav %s: status 0, the WAV in %s" % (out, lands))
    check(kind(at("link.wav")) == "symlink" and kind(at("dangling.wav")) == "symlink",
          "the symlinks are still symlinks")
    # What is refused, at once, untouched.
    os.mkfifo(at("pipe.wav"))
    os.mknod(at("scratch-device"), 0o600 | stat.S_IFCHR, os.makedev(1, 3))
    os.symlink("scratch-device", at("to-device.wav"))
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(at("socket.wav"))
    os.link(song, at("hard.psg"))
    os.symlink("song.psg", at("to-song.wav"))
    refusals = [("pipe.wav", "a FIFO, not a regular file", "fifo"),
                ("scratch-device", "a device, not a regular file", "device"),
                ("to-device.wav", "a device, not a regular file", "symlink"),
                ("socket.wav", "a socket, not a regular file", "socket"),
                ("sub", "a directory, not a regular file", "folder"),
                ("song.psg", "is the music file itself", "file"),
                ("to-song.wav", "is the music file itself", "symlink"),
                ("hard.psg", "is the music file itself", "file")]
    for out, why, still in refusals:
        result, took = run([play, "--wav", at(out), song], text=True)
        lines = ending.own_lines(result.stderr)
        check(result.returncode == 1 and lines == ["rtsim-play: %s: %s" % (at(out), why)] and took < AT_ONCE
              and kind(at(out)) == still and not leftovers(folder),
              "--wav %s: status 1 in %.2f s with %r, left as it was" % (out, took, result.stderr.strip()))
    listener.close()
    check(os.stat(at("scratch-device")).st_rdev == os.makedev(1, 3), "the scratch device node is still one")
    with open(song, "rb") as f:
        check(f.read() == song_bytes, "the music file is unchanged")
    standard_output(play, folder, song, at("new.wav"))
    with open("/dev/full", "wb") as full:
        result, _ = run([play, "--wav", "-", song], stdout=full, stderr=subprocess.PIPE, text=True)
    check(result.returncode == 1 and ending.own_lines(result.stderr) == ["rtsim-play: -: cannot write: No space left on device"],
          "--wav - to a full output: status 1 with %r" % result.stderr.strip())
    # A second user, who may not write the folder.
    result, _ = run(NOBODY + [play, "--wav", at("theirs.wav"), song], env=desktop.nobody_env(), text=True)
    check(result.returncode == 1 and
          ending.own_lines(result.stderr) == ["rtsim-play: %s: cannot write: Permission denied" % at("theirs.wav")]
          and not os.path.exists(at("theirs.wav")) and not leftovers(folder),
          "nobody may not write the folder: %r" % result.stderr.strip())


def unknown_sizes(wav):
    """The WAV with the sizes of RIFF's unknown length (all bits set)."""
    return wav[:4] + b"\xff" * 4 + wav[8:40] + b"\xff" * 4 + wav[44:]


def standard_output(play, folder, song, as_file):
    """--wav -: streamed as it renders, the header's sizes those of RIFF's
    unknown length, rewritten where standard output is a regular file that
    can be written at the WAV's start; refused when closed or read-only."""
    with open(as_file, "rb") as f:
        wav = f.read()
    piped, _ = run([play, "--wav", "-", song])
    check(piped.returncode == 0 and piped.stdout == unknown_sizes(wav),
          "--wav - to a pipe: the file's %d bytes with the sizes unknown" % len(piped.stdout))
    into = os.path.join(folder, "stdout.wav")
    for mode, before, expected in (("wb", b"", wav), ("ab", b"older", b"older" + unknown_sizes(wav))):
        with open(into, "wb") as f:
            f.write(before)
        with open(into, mode) as out:
            result, _ = run([play, "--wav", "-", song], stdout=out, stderr=subprocess.PIPE)
        with open(into, "rb") as f:
            check(result.returncode == 0 and f.read() == expected,
                  "--wav - to a file opened %r: %s" % (mode, "the same bytes" if before == b"" else
                                                      "appended, the sizes unknown"))
    os.unlink(into)
    for shell, why in ((">&-", "standard output is closed"), ("<&- 1</dev/null", "standard output is not open "
                                                                                "for writing")):
        result, took = run(["sh", "-c", '"$0" --wav - "$1" ' + shell, play, song], text=True)
        check(result.returncode == 1 and ending.own_lines(result.stderr) == ["rtsim-play: -: " + why]
              and took < AT_ONCE and not leftovers(folder), "--wav - %s: status 1 with %r" % (shell, result.stderr))
    # Music longer than a WAV holds: its first bytes come at once, long
    # before the render could have ended (13 hours, about 100 s of
    # rendering at the fastest).
    long_song = music.write_frames(os.path.join(folder, "long.psg"), [music.tone_writes(100, 15)] +
                                   [[]] * (13 * 3600 * 50))
    program = subprocess.Popen([play, "--wav", "-", "--exact", long_song], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        first = program.stdout.read(44 + 2 * 44100)
        still = program.poll() is None
    finally:
        program.kill()
        program.wait()
    os.unlink(long_song)
    check(first[:44] == unknown_sizes(wav)[:44] and len(first) == 44 + 2 * 44100 and still,
          "--wav - streams: the header and the first second came while it renders")


def usage_writes(play, demo):
    for args in ([play, "--help"], [play, "-h"], [demo, "--help"]):
        with open("/dev/full", "wb") as full:
            result, _ = run(args, stdout=full, stderr=subprocess.PIPE, text=True)
        name = os.path.basename(args[0])
        check(result.returncode == 1 and ending.own_lines(result.stderr) ==
              ["%s: cannot write the usage: No space left on device" % name],
              "%s %s to a full output: status 1 with %r" % (name, args[1], result.stderr.strip()))
    result, _ = run([play, "--wav", "x.wav", "--seconds", "1e-9", "song.psg"], text=True, cwd="/")
    check(result.returncode == 1 and ending.own_lines(result.stderr) ==
          ["rtsim-play: --seconds 1e-9: shorter than one sample (1/44100 s)"],
          "--seconds below one sample: status 1 with %r" % result.stderr.strip())


def window_of(xvfb, program):
    wid = desktop.find_window(xvfb)
    desktop.focus(xvfb, wid)
    return wid


def watch_screen(xvfb, wid, until, timeout):
    """Screenshots until until(shot); that one, or None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            shot = desktop.screenshot(xvfb, wid)
        except subprocess.CalledProcessError:
            shot = None
        if shot and until(shot):
            return shot
        time.sleep(0.05)
    return None


def list_skips(play, workdir, silent):
    folder = os.path.join(workdir, "list")
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    at = lambda name: os.path.join(folder, name)
    tone = [music.tone_writes(100, 15)]
    first = music.write_frames(at("first.psg"), tone * 25)
    names = ["removed.psg", "folder.psg", "fifo.psg", "locked.psg", "garbage.psg"]
    for name in names:
        music.write_frames(at(name), tone * 25)
    last = music.write_frames(at("last.psg"), tone * 50)
    for name in os.listdir(folder):
        os.chmod(at(name), 0o644)
    with desktop.Xvfb() as xvfb:
        program = desktop.Program(NOBODY + [play, "--once", first] + [at(n) for n in names] + [last],
                                  desktop.nobody_env(xvfb.env(**silent)))
        try:
            window_of(xvfb, program)
            # The first file plays for half a second after the start-up frames.
            os.unlink(at("removed.psg"))
            os.unlink(at("folder.psg"))
            os.mkdir(at("folder.psg"))
            os.unlink(at("fifo.psg"))
            os.mkfifo(at("fifo.psg"))
            os.chmod(at("locked.psg"), 0)
            with open(at("garbage.psg"), "wb") as f:
                f.write(b"not music at all\n")
            wid = desktop.find_window(xvfb)
            shot = watch_screen(xvfb, wid, lambda s: "LAST.PSG" in screen.text(s, screen.NAME), 10)
            check(shot is not None and screen.text(shot, screen.NAME).startswith("7/7 LAST.PSG"),
                  "the last file plays after the bad ones")
            notice = screen.text(shot, screen.NOTICE) if shot else ""
            check(notice.startswith("SKIPPED GARBAGE.PSG: NOT A PSG FILE"), "the screen says why: %r" % notice)
            end = ending.wait_ending(program, time.time(), 5)
        finally:
            program.kill()
    expected = ["rtsim-play: %s: skipped: %s" % (at(n), why) for n, why in (
        ("removed.psg", "cannot open: No such file or directory"), ("folder.psg", "not a regular file"),
        ("fifo.psg", "not a regular file"), ("locked.psg", "cannot open: Permission denied"),
        ("garbage.psg", "not a PSG file"))]
    check(end.kind == "status 0" and end.stderr_lines == expected,
          "each bad entry skipped with one line, then the list ended by itself: %r" % end)

    # Every file gone: nothing left to play.
    a = music.write_frames(at("a.psg"), tone * 250)
    b = music.write_frames(at("b.psg"), tone * 25)
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([play, a, b], xvfb.env(**silent))
        try:
            wid = window_of(xvfb, program)
            check(watch_screen(xvfb, wid, lambda s: "A.PSG" in screen.text(s, screen.NAME), 10) is not None,
                  "the first file plays")
            os.unlink(b)
            with open(a, "r+b") as f:
                f.truncate(4)
            end = ending.wait_ending(program, time.time(), 5)
        finally:
            program.kill()
    check(end.kind == "status 1" and end.seconds < 1 and end.stderr_lines == [
        "rtsim-play: %s: skipped: no longer holds music" % a,
        "rtsim-play: %s: skipped: cannot open: No such file or directory" % b,
        "rtsim-play: %s: skipped: holds no music" % a,
        "rtsim-play: no file of the list can be played"], "a list with no playable file left: %r" % end)


def cut_and_grown(play, workdir):
    folder = os.path.join(workdir, "cut")
    os.mkdir(folder)
    at = lambda name: os.path.join(folder, name)
    jack = audio.Jack(workdir, 9)
    try:
        env, capture = jack.capture_env()
        tone = music.write_frames(at("tone.psg"), [music.tone_writes(100, 15)] * 1500)
        quiet = music.write_frames(at("quiet.psg"), [music.silence_writes()] * 1500)
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([play, tone, quiet], xvfb.env(**env))
            try:
                wid = window_of(xvfb, program)
                watch_screen(xvfb, wid, lambda s: (screen.seconds(screen.text(s, screen.TIME))[0] or 0) >= 1, 10)
                cut_at = os.path.getsize(capture) // 4
                os.truncate(tone, 4)
                shot = watch_screen(xvfb, wid, lambda s: "QUIET.PSG" in screen.text(s, screen.NAME), 3)
                check(shot is not None and screen.text(shot, screen.NAME).startswith("2/2 QUIET.PSG"),
                      "the cut file is skipped and the next one plays")
                time.sleep(1)
                desktop.escape_ends(xvfb, wid, program, "rtsim-play")
                end = ending.wait_ending(program, time.time(), 5)
            finally:
                program.kill()
        check(end.stderr_lines == ["rtsim-play: %s: skipped: no longer holds music" % tone],
              "one line says why: %r" % end.stderr_lines)
        left = audio.left_channel(capture)
        before = left[cut_at - audio.RATE // 2:cut_at]
        # The device writes what was played before the cut a little later.
        after = left[cut_at + audio.RATE // 4:cut_at + audio.RATE]
        check(max(before) - min(before) > 1000, "the tone sounded before the cut")
        check(len(after) > audio.RATE // 2 and max(after) - min(after) < 100,
              "from the cut on the capture is silent: no drone (swing %d)" % (max(after) - min(after)))
    finally:
        jack.stop()

    # A looping file of 3 s that grows to 6 s while it plays.
    grow = music.write_frames(at("grow.psg"), [music.tone_writes(100, 15)] * 150)
    no_device = os.path.join(workdir, "no-device.conf")
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([play, grow], xvfb.env(ALSA_CONFIG_PATH=no_device))
        try:
            wid = window_of(xvfb, program)
            watch_screen(xvfb, wid, lambda s: "GROW.PSG" in screen.text(s, screen.NAME), 10)
            with open(grow, "ab") as f:
                f.write(bytes([8, 10, 0xFF]) * 150)
            shot = watch_screen(xvfb, wid, lambda s: screen.seconds(screen.text(s, screen.TIME)) == (4, 6), 10)
            check(shot is not None, "past its old end the time shows 00:04/00:06: the new length, no new round")
            desktop.escape_ends(xvfb, wid, program, "rtsim-play")
        finally:
            program.kill()


def memory_limits(play, workdir):
    tune = music.write_frames(os.path.join(workdir, "short.psg"), [music.tone_writes(100, 15)] * 50)
    jack = audio.Jack(workdir, 10)
    outcomes = []
    try:
        env = jack.capture_env()[0]
        with desktop.Xvfb() as xvfb:
            for mb in MEMORY_LEVELS_MB:
                args = ["bash", "-c", 'ulimit -v %d && exec "$@"' % (mb * 1024), "limited", play, "--once", tune]
                program = desktop.Program(args, xvfb.env(**env))
                started = time.time()
                window = None
                while program.proc.poll() is None and time.time() - started < 10:
                    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "allegro"],
                                           env=xvfb.env(), capture_output=True, text=True).stdout.split()
                    if found and window is None:
                        window = desktop.window_geometry(xvfb, found[-1])
                    time.sleep(0.05)
                end = ending.wait_ending(program, started, 15)
                lines = [l for l in end.stderr_lines if not l.startswith(JACK_NOISE)]
                if end.kind == "status 0":
                    # 1.5 s of start-up frames and 1 s of music, paced.
                    ok = lines == [] and window == (640, 480) and end.seconds >= 2.3
                    outcome = "played in its %s window for %.1f s" % (window, end.seconds)
                else:
                    ok = end.kind == "status 1" and lines in (["rtsim-play: out of memory"], [LOST_FOR_MEMORY])
                    outcome = "%s: %r" % (end.kind, lines)
                outcomes.append(end.kind)
                check(ok, "ulimit -v %d MB: %s" % (mb, outcome))
    finally:
        jack.stop()
    check("status 0" in outcomes and "status 1" in outcomes, "the levels span both outcomes")


def main(play, demo, memory=True):
    desktop.require_tools()
    if not shutil.which("setpriv"):
        fail("missing tool setpriv (util-linux)")
    workdir = tempfile.mkdtemp(prefix="rtsim-play-files-")
    os.chmod(workdir, 0o755)
    try:
        no_device = os.path.join(workdir, "no-device.conf")
        open(no_device, "w").close()
        os.chmod(no_device, 0o644)
        wav_outputs(play, workdir)
        usage_writes(play, demo)
        list_skips(play, workdir, {"ALSA_CONFIG_PATH": no_device})
        cut_and_grown(play, workdir)
        if memory:
            memory_limits(play, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), "--no-memory-limits" not in sys.argv[3:])
