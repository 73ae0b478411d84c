"""Key to sound in the browser, measured as bench/latency/latency.py measures
it on the desktop, as far as a page allows.

The latency probe (tests/programs/key_probe.c, the desktop's probe built
for the browser) sounds a tone while Space is down and is silent while it
is up. In a headless Chromium, Space is pressed through DevTools' input
events, PRESSES times with pauses of random length between them (so that
presses fall at every phase of a frame), each held until its sound has
started. Both ends are taken on the page's own clock (performance.now):
- the key: the keydown event's time stamp, from a listener that the page
  gets before its own script;
- the sound: the page's AudioWorklet reports the audio frame of each
  sound's start (the first sample stepping from a steady level), and the
  page maps it through the output's timestamp (getOutputTimestamp) to the
  moment the device plays it, which counts the output latency that the
  browser knows of.
The moment the page learnt of the start (the worklet's message) is given
too, and Web Audio's own figures for the context: outputLatency and
baseLatency.

Prints one line per figure (medians and 95th percentiles in ms).

usage: web_latency.py BUILD_WEB [--presses N]
"""

import argparse
import os
import random
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "..", "tests", "web")]
import browser  # noqa: E402
import key_latency  # noqa: E402
from desktop import fail  # noqa: E402

PAGE = "tests/web/key_probe.html"
START_UP = 3.0  # seconds after the program is ready, before the first press
TIMEOUT = 3.0   # seconds to wait for the sound of a press
HOLD = 0.15     # seconds a key stays down once the sound has started
PAUSE = (0.15, 0.35)  # seconds between a release and the next press

# The key's time stamp, before the page's own handlers see the event.
KEY_TIMES = ("window.rtsimProbeOnsets = true; window.rtsimKeyTimes = [];"
             "addEventListener('keydown', e => { if (e.code === 'Space' && !e.repeat)"
             " window.rtsimKeyTimes.push(e.timeStamp); }, true);")


def measure(build, count):
    """[(key to sound heard, key to the page's learning of it)] in ms, and
    the context's (outputLatency, baseLatency) in ms."""
    with browser.Session(build) as session:
        session.devtools.send("Page.addScriptToEvaluateOnNewDocument", source=KEY_TIMES)
        page = session.open(PAGE)
        if not page.wait_for("Module.rtsim.audio.context && Module.rtsim.audio.context.state === 'running'"
                             " && document.getElementById('output').textContent.includes('ready')", 30):
            fail("the probe's page did not start its sound within 30 s")
        time.sleep(START_UP)
        results = []
        for _ in range(count):
            time.sleep(random.uniform(*PAUSE))
            pressed = page.evaluate("window.rtsimKeyTimes.length")
            page.key("Space", True)
            deadline = time.time() + TIMEOUT
            found = None
            while time.time() < deadline and found is None:
                found = page.evaluate(
                    "(() => { const t = window.rtsimKeyTimes[%d]; if (t === undefined) return null;"
                    " const o = Module.rtsim.audio.onsets.find(o => o[0] >= t);"
                    " return o ? [o[0] - t, o[1] - t] : null; })()" % pressed)
                if found is None:
                    time.sleep(0.005)
            time.sleep(HOLD)
            page.key("Space", False)
            results.append(found)
        latencies = page.evaluate("[Module.rtsim.audio.context.outputLatency * 1000,"
                                  " Module.rtsim.audio.context.baseLatency * 1000]")
    return results, latencies


def summary(values):
    if not values:
        return "none seen"
    return "%.1f / %.1f ms" % (key_latency.percentile(values, 50), key_latency.percentile(values, 95))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--presses", type=int, default=110)
    args = parser.parse_args()
    browser.require_tools()
    results, (output, base) = measure(args.build, args.presses)
    heard = [r[0] for r in results if r]
    told = [r[1] for r in results if r]
    missed = sum(1 for r in results if not r)
    print("%-40s %-18s (median / p95 of %d presses, %d missed)" % ("key to sound, browser", summary(heard),
                                                                   len(results), missed))
    print("%-40s %-18s" % ("key to the worklet's report, browser", summary(told)))
    print("%-40s %.1f ms" % ("Web Audio outputLatency", output))
    print("%-40s %.1f ms" % ("Web Audio baseLatency", base))
    if heard:
        print("%-40s %.1f ms" % ("key to sound, browser, mean", statistics.mean(heard)))


if __name__ == "__main__":
    main()
