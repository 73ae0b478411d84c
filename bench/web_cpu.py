"""CPU of the web build's pages in a headless Chromium: what the browser's
renderer process (the page's script, its Wasm, its AudioWorklet) takes of
a core, from /proc, over SECONDS of a page's steady state. The renderers
of the private Chromium are found as its descendants run with
--type=renderer. Measured for the still demo and for rtsim-play playing
its bundled tune with its scopes, each beside a bare canvas page that converts
and puts a whole picture at 50 Hz (web/bare_canvas.html), in turn and
ROUNDS times over; prints one line per figure (medians over the rounds),
with each page's share of the bare page's from the same round, the frame
rate each page kept meanwhile, what of each page's CPU its renderer's
Web Audio threads took (the AudioWorklet's and the output device's, which
run whenever a page's Web Audio runs, and which the bare page has not),
and the wakes a second of the page's main thread (where its script and
Wasm run) and of all its renderer's threads (their voluntary switches).

usage: web_cpu.py BUILD_WEB [--seconds S] [--rounds N]
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "..", "tests", "web"), os.path.join(HERE, "pacing")]
import browser  # noqa: E402
from pacing import START_UP, TICKS  # noqa: E402

BARE = "the bare canvas page"
PAGES = ((BARE, "bench/bare_canvas.html"), ("the still demo", "demo/rtsim-demo.html"),
         ("rtsim-play", "play/rtsim-play.html"))


# Chromium's names (a thread's comm, cut to 15 characters) of the threads
# that play a page's Web Audio.
AUDIO_THREADS = ("Realtime AudioW", "AudioOutputDevi")


def thread_seconds(pids):
    """The CPU time of the processes' threads so far: all of it and that of
    the Web Audio threads; and their wakes so far: the main threads' and
    all of them."""
    whole = audio = 0.0
    main_wakes = wakes = 0
    for pid in pids:
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    name = f.read().strip()
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                    woke = int(f.read().split("voluntary_ctxt_switches:")[1].split()[0])
            except OSError:
                continue  # a thread that ended meanwhile
            used = (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime
            whole += used
            wakes += woke
            if int(tid) == pid:
                main_wakes += woke
            if name in AUDIO_THREADS:
                audio += used
    return whole, audio, main_wakes, wakes


def renderer_share(build, path, seconds):
    """The renderers' CPU time a second over `seconds` of the page's steady
    state, that of their Web Audio threads, the page's presentations a
    second meanwhile, and the wakes a second of the renderers' main threads
    and of all their threads."""
    with browser.Session(build, mounts={"bench": os.path.join(HERE, "web")}) as session:
        page = session.open(path)
        if not page.wait_for("Module.rtsim.presentations > 75", 20):
            sys.exit("%s showed nothing within 20 s" % path)
        time.sleep(START_UP)
        pids = session.renderer_pids()
        if not pids:
            sys.exit("no renderer process of Chromium found")
        frames0, t0, (c0, a0, m0, w0) = page.evaluate("Module.rtsim.presentations"), time.monotonic(), thread_seconds(pids)
        time.sleep(seconds)
        frames1, t1, (c1, a1, m1, w1) = page.evaluate("Module.rtsim.presentations"), time.monotonic(), thread_seconds(pids)
    span = t1 - t0
    return (c1 - c0) / span, (a1 - a0) / span, (frames1 - frames0) / span, (m1 - m0) / span, (w1 - w0) / span


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    shares, audio, rates, ratios, main_wakes, wakes = {}, {}, {}, {}, {}, {}
    for _ in range(args.rounds):
        measured = {name: renderer_share(args.build, path, args.seconds) for name, path in PAGES}
        for name, (share, sound, rate, main_woke, woke) in measured.items():
            shares.setdefault(name, []).append(share)
            audio.setdefault(name, []).append(sound)
            rates.setdefault(name, []).append(rate)
            ratios.setdefault(name, []).append(share / measured[BARE][0])
            main_wakes.setdefault(name, []).append(main_woke)
            wakes.setdefault(name, []).append(woke)
    for name, _ in PAGES:
        print("%-62s  %.1f %% of a core" % ("CPU of the browser, %s" % name, 100 * statistics.median(shares[name])))
        print("%-62s  %.1f %% of a core" % ("CPU of the browser's Web Audio, %s" % name,
                                          100 * statistics.median(audio[name])))
        print("%-62s  %.2f" % ("frames a second in the browser, %s" % name, statistics.median(rates[name])))
        print("%-62s  %.0f" % ("wakes a second of the page's main thread, %s" % name,
                              statistics.median(main_wakes[name])))
        print("%-62s  %.0f" % ("wakes a second of the renderer, %s" % name, statistics.median(wakes[name])))
        if name != BARE:
            print("%-62s  %.2f" % ("CPU ratio in the browser, %s / bare" % name, statistics.median(ratios[name])))


if __name__ == "__main__":
    main()
