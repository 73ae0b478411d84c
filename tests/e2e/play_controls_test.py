"""End to end: rtsim-play's controls and what its screen tells, in a real X
server, with Allegro's real sound driver where the sound matters.

1. One file, a tone with a gap of silence, heard through the captured audio
   path: the header names the file, its length and the loop count; channel
   A's scope shows the tone's square wave (as many steps as the tone makes
   in a frame) and moves (screenshots at random moments show it at
   different phases), while B and C lie flat, and all three lie flat in the
   music's silence; the elapsed time advances with the program's own
   frames (which lag the wall clock on a busy machine: the library drops
   the ticks a late program missed); Space pauses (PAUSE shows, the time
   holds over 100 frames, the scopes lie flat) and resumes; the capture
   falls silent for the music's own gap and for the pause as long as they
   lasted, the gap as long as the program took to play its 100 frames.
2. Two files: PgDn and PgUp move between them (the header shows "2/2 B.PSG",
   the period on screen changes, the time starts again), wrapping round.
3. Files play in turn: two short files follow one another, then the list
   comes round with the loop count 1; a single short file loops with its
   elapsed time within its length.
4. --once: two short files play in turn and the program ends by itself with
   status 0 after the second, within 25 of its own frames of its music's
   end.
5. Space fades the sound out and in over about 10 ms without a click, heard
   through the captured audio path: channel A's tone at full volume over
   channel B's steady volume and channel C's envelope held at its top, both
   steady (tone and noise off), paused and resumed three times (B at
   volume 14). The
   music's own steps are A's edges, all of one size, so the 99.9th
   percentile of its steps is one edge; at no pause and no resume does the
   sound step by more (within the capture's rounding), where setting the
   volumes at once stepped by two or three edges. Every fade is judged. A
   run in which the dummy JACK server, without real-time priority, fell
   behind real time on a busy machine is tried again, up to 5 runs: the
   output stalled (the capture holds the device's silence), or the server
   logged a cycle missed (an XRun) and a fade stepped further, as when the
   audio output catches up with a device slower than real time by giving
   up its oldest writes, a fade's among them; so is a run in which the
   program itself ran slower than real time (by its own frames) and a fade
   stepped further, its writes having fallen behind the device.

usage: play_controls_test.py RTSIM_PLAY
"""

import os
import shutil
import sys
import tempfile
import time

import audio
import desktop
import memory
import music
import play_screen as screen
from desktop import check, fail, scenario

RATE = audio.RATE
DEVICE_SILENCE = 32768  # what the capture holds while the output plays nothing
TONE_PERIOD = 251
STEPS_PER_FRAME = 2 * 882 * music.TONE_HZ_TIMES_PERIOD / TONE_PERIOD / RATE  # 17.7
FRAMES_A_SECOND = 50
# A screenshot shows the picture of the frame before the one being run, or
# of the one before that, when it was taken.
FRAMES_SHOWN_LATE = 2
# Waits of the program's own time, in frames, and the most wall time they
# may take on a busy machine.
WAIT_FRAMES = 100
WAIT_WITHIN = 30


def watch(xvfb, wid, what, until, timeout):
    """Screenshots, at random moments, until until(shot) holds; that
    screenshot."""
    shot = desktop.sample(xvfb, wid, timeout, until=lambda seen: until(seen[-1]), gap=0.2)[-1]
    if not until(shot):
        fail("%s within %.0f s (the screen shows %r, %r)"
             % (what, timeout, screen.text(shot, screen.NAME), screen.text(shot, screen.TIME)))
    return shot


def elapsed(shot):
    return screen.seconds(screen.text(shot, screen.TIME))[0]


def at_least(seconds):
    return lambda shot: (elapsed(shot) or 0) >= seconds


def press(xvfb, wid, keys):
    """Presses keys as a user does; the moments at which the press began
    and ended."""
    began = time.time()
    desktop.focus(xvfb, wid)
    desktop.hold_keys(xvfb, keys, 0.15)
    return began, time.time()


def counted_shot(xvfb, wid, frames):
    """A screenshot, with the program's frames counted just before and
    just after it."""
    before = frames.count()
    shot = desktop.screenshot(xvfb, wid)
    shot.frames = (before, frames.count())
    return shot


def advanced(first, last):
    """The whole seconds that the time on the screen may have advanced
    between two counted screenshots, by the program's own frames: each
    shows a frame from a little before its first count to its second, and
    the screen shows whole seconds."""
    least = last.frames[0] - FRAMES_SHOWN_LATE - first.frames[1]
    most = last.frames[1] - (first.frames[0] - FRAMES_SHOWN_LATE)
    return max(0, int(least / FRAMES_A_SECOND)), int(most / FRAMES_A_SECOND) + 1


def wait_frames(frames, what):
    if not frames.wait(WAIT_FRAMES, WAIT_WITHIN):
        fail("the program ran %d frames %s within %d s" % (WAIT_FRAMES, what, WAIT_WITHIN))


def oscillates(window):
    """Whether a stretch of the capture sounds: it swings to and fro, not
    just once from one level to another (as where the device's own silence
    meets the voice's, at start-up or when a buffer comes late)."""
    middle = (max(window) + min(window)) / 2
    rises = sum(1 for a, b in zip(window, window[1:]) if a < middle <= b)
    return max(window) - min(window) > 500 and rises >= 5


def runs(flags, step):
    """(value, seconds) of each run of equal flags."""
    out = []
    for f in flags:
        if out and out[-1][0] == f:
            out[-1][1] += step
        else:
            out.append([f, step])
    return out


@scenario
def tone_pause_and_capture(play, workdir):
    # A tone for 3 s, silence for 2 s, then the tone for good.
    tone, quiet = music.tone_writes(TONE_PERIOD, 15), music.silence_writes()
    path = music.write_frames(os.path.join(workdir, "tone.psg"), [tone] * 150 + [quiet] * 100 + [tone] * 2750)
    jack = audio.Jack(workdir)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([play, path], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                frames = memory.Frames(program.proc.pid, play)
                started = time.time()
                first = watch(xvfb, wid, "1 s of music", at_least(1), 20)
                check(screen.text(first, screen.NAME) == "1/1 TONE.PSG", "the header names the file: %r"
                      % screen.text(first, screen.NAME))
                check(screen.seconds(screen.text(first, screen.TIME))[1] == 60,
                      "the length from the scan: %r" % screen.text(first, screen.TIME))
                check(screen.text(first, screen.LOOP) == "LOOP 0", "the loop count: %r" % screen.text(first, screen.LOOP))
                # The tone's phase at the start of a frame comes round every
                # few frames: the scope is sampled at random moments over a
                # second of the tone (the gap is at 3 s).
                scopes = desktop.sample(xvfb, wid, 1.0, look=lambda shot: [screen.scope(shot, c) for c in range(3)])
                steps = [screen.steps(s[0]) for s in scopes]
                check(all(abs(n - STEPS_PER_FRAME) <= 1.5 for n in steps),
                      "channel A's scope shows the tone: %s steps in a frame (%.1f expected)" % (steps, STEPS_PER_FRAME))
                check(all(screen.flat(s[1]) and screen.flat(s[2]) for s in scopes),
                      "the silent channels' scopes lie flat in all %d screenshots" % len(scopes))
                check(len({str(s[0]) for s in scopes}) >= 2, "channel A's scope moves: %d pictures in %d screenshots"
                      % (len({str(s[0]) for s in scopes}), len(scopes)))

                gap = watch(xvfb, wid, "the music's silence", at_least(4), 20)
                check(all(screen.flat(screen.scope(gap, c)) for c in range(3)),
                      "in the music's silence every scope lies flat")

                watch(xvfb, wid, "7 s of music", at_least(7), 20)
                shot_before = counted_shot(xvfb, wid, frames)
                wait_frames(frames, "of music")
                shot_after = counted_shot(xvfb, wid, frames)
                before, after = elapsed(shot_before), elapsed(shot_after)
                least, most = advanced(shot_before, shot_after)
                check(least >= 1 and least <= after - before <= most,
                      "the time advances with the program's frames: %d s, then %d s (%d to %d s by the %.0f frames "
                      "it ran between the two screenshots)"
                      % (before, after, least, most, shot_after.frames[0] - shot_before.frames[1]))

                pause_pressed = press(xvfb, wid, "space")
                held = watch(xvfb, wid, "PAUSE on the screen", lambda s: screen.text(s, screen.PAUSE) == "PAUSE", 5)
                wait_frames(frames, "paused")
                still = desktop.screenshot(xvfb, wid)
                check(screen.text(still, screen.PAUSE) == "PAUSE"
                      and screen.text(still, screen.TIME) == screen.text(held, screen.TIME),
                      "the pause holds the time: %r, then %r %d frames later"
                      % (screen.text(held, screen.TIME), screen.text(still, screen.TIME), WAIT_FRAMES))
                check(all(screen.flat(screen.scope(still, c)) for c in range(3)), "paused, every scope lies flat")
                resume_pressed = press(xvfb, wid, "space")
                # The program pauses and resumes on a key's press, at a
                # moment within the time that xdotool took to press it.
                paused_least, paused_most = resume_pressed[0] - pause_pressed[1], resume_pressed[1] - pause_pressed[0]
                watch(xvfb, wid, "PAUSE gone", lambda s: screen.text(s, screen.PAUSE) == "", 5)
                resumed = counted_shot(xvfb, wid, frames)
                wait_frames(frames, "resumed")
                later = counted_shot(xvfb, wid, frames)
                least, most = advanced(resumed, later)
                check(least >= 1 and least <= elapsed(later) - elapsed(resumed) <= most,
                      "resumed, the time advances: %d s, then %d s (%d to %d s by the program's frames)"
                      % (elapsed(resumed), elapsed(later), least, most))
                # Wall seconds a second of the program's time took.
                slowness = max(1.0, (time.time() - started) / (frames.count() / FRAMES_A_SECOND))
                desktop.escape_ends(xvfb, wid, program, "the program")
            finally:
                program.kill()
    finally:
        jack.stop()

    step = 0.1
    samples = audio.left_channel(capture)
    n = int(RATE * step)
    sounding = [oscillates(w) for w in (samples[i:i + n] for i in range(0, len(samples) - n + 1, n))]
    parts = runs(sounding, step)
    print("  capture, in runs of sound and silence: %s"
          % ", ".join("%s %.1f s" % ("sound" if s else "silence", d) for s, d in parts))
    # After the start-up frames' silence, between sounds: the music's gap and
    # the pause.
    music_starts = next(i for i, (s, d) in enumerate(parts) if s and d >= 1)
    inner = [d for s, d in parts[music_starts:-1] if not s and d >= 0.5]
    # The device plays at real time, the program at its own pace: its 100
    # frames of silence last as long as it took to play them, and its
    # sound follows its moments of pause and resume as late as it ran.
    print("  the program ran at %.2f s a second of its time" % slowness)
    allowance = 0.5 * slowness
    check(len(inner) == 2 and 1.7 <= inner[0] <= 2.0 * slowness + 0.3
          and paused_least - allowance <= inner[1] <= paused_most + allowance,
          "the capture falls silent for the music's 2 s gap and for the pause of %.1f to %.1f s: %s"
          % (paused_least, paused_most, inner))


@scenario
def page_keys(play, workdir, silent):
    a = music.write_frames(os.path.join(workdir, "a.psg"), [music.tone_writes(100, 15)] * 1000)
    b = music.write_frames(os.path.join(workdir, "b.psg"), [music.tone_writes(300, 15)] * 1000)
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([play, a, b], xvfb.env(**silent))
        try:
            wid = desktop.find_window(xvfb)
            watch(xvfb, wid, "2 s of the first file", at_least(2), 10)
            for keys, name, period in (("Page_Down", "2/2 B.PSG", "12C"), ("Page_Up", "1/2 A.PSG", "064"),
                                       ("Page_Up", "2/2 B.PSG", "12C")):
                pressed = press(xvfb, wid, keys)
                shot = watch(xvfb, wid, "%s after %s" % (name, keys), lambda s: screen.text(s, screen.NAME) == name, 3)
                shot = watch(xvfb, wid, "period %s" % period, lambda s: screen.period_text(s, 0) == period, 2)
                # At most the whole seconds since the press, which the file
                # before had long passed.
                check((elapsed(shot) or 0) <= max(1, int(shot.taken[1] - pressed[0])),
                      "%s: %r, its tone's period %s, its time from the start (%r, %.1f s after the press)"
                      % (keys, name, period, screen.text(shot, screen.TIME), shot.taken[1] - pressed[0]))
                time.sleep(1.2)
            desktop.escape_ends(xvfb, wid, program, "the program")
        finally:
            program.kill()


@scenario
def in_turn(play, workdir, silent):
    one = music.write_frames(os.path.join(workdir, "one.psg"), [music.tone_writes(100, 15)] * 50)
    two = music.write_frames(os.path.join(workdir, "two.psg"), [music.tone_writes(300, 15)] * 50)
    with desktop.Xvfb() as xvfb:
        program = desktop.Program([play, one, two], xvfb.env(**silent))
        try:
            wid = desktop.find_window(xvfb)
            watch(xvfb, wid, "the second file", lambda s: screen.text(s, screen.NAME) == "2/2 TWO.PSG", 10)
            shot = watch(xvfb, wid, "the first file again", lambda s: screen.text(s, screen.NAME) == "1/2 ONE.PSG", 4)
            check(screen.text(shot, screen.LOOP) == "LOOP 1",
                  "the files play in turn, then the list comes round: %r" % screen.text(shot, screen.LOOP))
            desktop.escape_ends(xvfb, wid, program, "the program")
        finally:
            program.kill()

        program = desktop.Program([play, one], xvfb.env(**silent))
        try:
            wid = desktop.find_window(xvfb)
            shot = watch(xvfb, wid, "LOOP 2", lambda s: screen.text(s, screen.LOOP) == "LOOP 2", 10)
            shown = screen.seconds(screen.text(shot, screen.TIME))
            check(shown[0] is not None and shown[0] <= shown[1] == 1,
                  "a single file loops, its time within its length: %r" % screen.text(shot, screen.TIME))
            desktop.escape_ends(xvfb, wid, program, "the program")
        finally:
            program.kill()

        started = time.time()
        program = desktop.Program([play, "--once", one, two], xvfb.env(**silent))
        try:
            wid = desktop.find_window(xvfb)
            frames = memory.Frames(program.proc.pid, play)
            watch(xvfb, wid, "the second file", lambda s: screen.text(s, screen.NAME) == "2/2 TWO.PSG", 20)
            ran = frames.until_end(program, 60)
            status = program.wait(10)
            ended = time.time()
            # 75 start-up frames (1.5 s), then 100 of music, all after the
            # start: it cannot end sooner (but for the timer's first burst
            # of ticks, 20 ms); and once the window shows, the rest of those
            # and its end, in its own frames however slow it ran.
            check(status == 0 and ended - started >= 3.4 and ran <= 75 + 100 + 25,
                  "--once: both files played, then the program ended by itself with status %d, %.1f s after "
                  "its start, %.0f of its frames after its window showed" % (status, ended - started, ran))
        finally:
            program.kill()


FADE_RUNS = 5
# Wall seconds a second of the program's time beyond which it fell behind
# real time.
SLOW = 1.02


def fade_capture(play, path, workdir, run):
    """rtsim-play playing path, paused and resumed three times: the capture,
    how many cycles the JACK server missed meanwhile, and the wall seconds
    a second of the program's own time took."""
    jack = audio.Jack(workdir, tag=run)
    try:
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([play, path], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                frames = memory.Frames(program.proc.pid, play)
                started = time.time()
                watch(xvfb, wid, "2 s of music", at_least(2), 20)
                for _ in range(3):
                    for paused in ("PAUSE", ""):
                        press(xvfb, wid, "space")
                        watch(xvfb, wid, "PAUSE %s" % ("on the screen" if paused else "gone"),
                              lambda s, paused=paused: screen.text(s, screen.PAUSE) == paused, 3)
                        time.sleep(0.8)
                slowness = (time.time() - started) / (frames.count() / FRAMES_A_SECOND)
                desktop.escape_ends(xvfb, wid, program, "the program")
            finally:
                program.kill()
    finally:
        jack.stop()
    return audio.left_channel(capture), jack.xruns(), slowness


def fade_steps(play, workdir):
    # B at 14, so that B and C together never capture as the device's own
    # silence.
    setup = [(0, TONE_PERIOD & 255), (1, TONE_PERIOD >> 8), (7, 0x3E), (8, 15), (9, 14),
             # C follows the envelope, shape 13: up at once, then held at its top
             (11, 1), (12, 0), (13, 13), (10, 0x10)]
    path = music.write_frames(os.path.join(workdir, "fade.psg"), [setup] + [[]] * 3000)
    for run in range(1, FADE_RUNS + 1):
        samples, xruns, slowness = fade_capture(play, path, workdir, run)
        steps = [abs(b - a) for a, b in zip(samples, samples[1:])]
        # The pauses: runs of 0.3 s or more of one level, after the start-up's.
        silences, start = [], None
        for i, d in enumerate(steps + [1]):
            if d == 0 and start is None:
                start = i + 1
            elif d != 0 and start is not None:
                if i + 1 - start >= 0.3 * RATE:
                    silences.append((start, i + 1))
                start = None
        # The music sounds: above the device's silence, which the start-up's
        # stream hands out now and then, and the voice's own, 24576.
        music_starts = next(i for i in range(RATE, len(samples)) if samples[i] > DEVICE_SILENCE + 1000)
        # The dummy JACK server runs without real-time priority: on a busy
        # machine it now and then stalls the output, which then plays the
        # device's own silence, 32768, for a while and may start its stream
        # anew. Its steps are none of the program's: such a run is tried
        # again, with a fresh server.
        if DEVICE_SILENCE in samples[music_starts:]:
            print("  run %d: the output stalled at %.2f s; trying again"
                  % (run, (music_starts + samples[music_starts:].index(DEVICE_SILENCE)) / RATE))
            continue
        pauses = [(a, b) for a, b in silences if a > music_starts]
        check(len(pauses) == 3 and pauses[-1][1] < len(samples) - RATE // 2,
              "the capture falls silent for each of the 3 pauses: %s"
              % [(round(a / RATE, 2), round(b / RATE, 2)) for a, b in pauses])
        fade = int(0.012 * RATE)
        near = set()
        for a, b in pauses:
            near.update(range(a - fade - RATE // 10, b + fade + RATE // 10))
        own = sorted(d for i, d in enumerate(steps)
                     if music_starts + RATE // 2 < i < pauses[-1][1] and i not in near)
        largest = own[int(0.999 * len(own))]
        print("  the music's own steps: 99.9th percentile %d, largest %d" % (largest, own[-1]))
        # A step of the same size in the chip can differ by one in the
        # capture, by its rounding.
        rounding = 1
        fades = []
        for n, (a, b) in enumerate(pauses, 1):
            for what, window in (("pause", range(a - fade, a)), ("resume", range(b - 1, b - 1 + fade))):
                top = max(steps[i] for i in window)
                # The volumes' steps are a level's, far below an edge.
                small = [i for i in window if 50 < steps[i] < largest / 2]
                length = (small[-1] - small[0]) / RATE * 1000 if small else 0
                fades.append((what, n, top, length, len(small)))
        # Or the server missed a cycle (it logs an XRun): the device then
        # played less than real time, and the audio output catches up by
        # enacting its oldest writes at once, a fade's among them. So it
        # does when the program ran slower than real time on a busy
        # machine, its writes falling behind the device. A run in which
        # either may have made a fade step is tried again too.
        worst = max(top for _, _, top, _, _ in fades)
        slow = slowness > SLOW
        if (xruns or slow) and worst > largest + rounding:
            print("  run %d: %s, and a fade stepped by %d; trying again"
                  % (run, "the JACK server missed %d cycles" % xruns if xruns else
                     "the program ran slow (%.2f s a second of its time)" % slowness, worst))
            continue
        for what, n, top, length, small in fades:
            check(top <= largest + rounding, "%s %d steps by %d at most, no more than the music (%d); the fade "
                  "over %.1f ms in %d small steps" % (what, n, top, largest, length, small))
        return
    fail("in all %d runs the JACK server stalled, or missed cycles where a fade stepped" % FADE_RUNS)


def main(play):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-play-controls-")
    try:
        no_device = os.path.join(workdir, "no-device.conf")
        open(no_device, "w").close()
        silent = {"ALSA_CONFIG_PATH": no_device}
        tone_pause_and_capture(play, workdir)
        fade_steps(play, workdir)
        page_keys(play, workdir, silent)
        in_turn(play, workdir, silent)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
