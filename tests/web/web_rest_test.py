"""End to end: Web Audio rests while a page's sound is silence, in a real,
headless Chromium, on the latency probe's page (a tone while Space is
down, silence while it is up).

- Silence rests it: not within the first 150 frames (3 s, less than the
  4 s of one level that a rest waits for), and then the context is
  suspended, the level faded out without a step.
- Space wakes it: the context runs again, the tone is heard, and the
  output joins what it put out before without a step. The samples the
  device missed (had none to play) are printed, not judged: a busy
  machine makes some.
- Back to silence, it rests again.
- Key to sound, from the key's event to the moment the tone is heard (the
  output's own time stamp), after a rest and with the context running,
  and key to the white picture presented: printed as figures (the medians
  of the presses), not judged.

usage: web_rest_test.py BUILD_WEB [PRESSES]
"""

import statistics
import sys
import time

import browser
from desktop import check, fail, scenario

PAGE = "tests/web/key_probe.html"
# Up to the largest step between two samples of a fade: the level (a
# quarter of full scale) over 1024 samples moves by at most 0.0004.
SMOOTH = 0.002
# Space held long enough for several frames to see it.
HOLD = 0.3
# Silence after a release before a press with the context still running:
# more than the steady level before an onset is timed, less than the four
# seconds of one level after which Web Audio rests.
RUNNING_PAUSE = 1.6

WATCH = """
window.rtsimProbeOnsets = true;
window.keyTimes = [];
addEventListener('keydown', e => { if (!e.repeat) keyTimes.push(e.timeStamp); }, true);
"""


def audio(page, what):
    return page.evaluate("Module.rtsim.audio." + what)


def press(page):
    """Space held: the key's time, the first onset heard after it and the
    first picture presented after it (the white one), on the page's clock."""
    page.press("Space", HOLD)
    key = page.evaluate("keyTimes[keyTimes.length - 1]")
    heard = "Module.rtsim.audio.onsets.find(o => o[0] >= %r)" % key
    if not page.wait_for(heard, 10):
        fail("the tone was not heard after Space (state %s)" % audio(page, "context.state"))
    shown = page.evaluate("Module.rtsim.changeTimes.find(t => t > %r)" % key)
    return key, page.evaluate(heard)[0], shown


def wait_for_rest(page, rests):
    return page.wait_for("Module.rtsim.audio.rests == %d && Module.rtsim.audio.context.state == 'suspended'" % rests,
                         20)


@scenario
def silence_rests_web_audio_and_a_key_wakes_it(session, presses):
    page = session.open(PAGE)
    if not page.wait_for("Module.rtsim.presentations > 150", 20):
        fail("the probe's page did not run (errors %s)" % page.errors())
    check(audio(page, "rests") == 0 and audio(page, "context.state") == "running",
          "Web Audio still runs 150 frames into the silence")
    if not wait_for_rest(page, 1):
        fail("Web Audio did not rest in silence (state %s)" % audio(page, "context.state"))
    step = audio(page, "restSteps[0]")
    check(step < SMOOTH, "the silence's level faded out without a step (largest step %.5f)" % step)

    rested, running, pictures = [], [], []
    for k in range(presses):
        key, heard, shown = press(page)
        rested.append(heard - key)
        pictures.append(shown - key)
        if k == 0:
            check(audio(page, "context.state") == "running" and audio(page, "wakes.length") == 1,
                  "Space woke Web Audio")
            step = audio(page, "wakeSteps[0]")
            check(step < SMOOTH, "the output joined what it put out before the wake (step %.5f)" % step)
        time.sleep(RUNNING_PAUSE)
        key, heard, shown = press(page)
        running.append(heard - key)
        pictures.append(shown - key)
        check(audio(page, "rests") == k + 1, "press %d: with a short silence between, Web Audio ran on" % (k + 1))
        # A figure, not judged: a page held back by a busy machine starves
        # its device now and then (two busy cores
        # were seen to miss 384 samples around a wake, in two runs of
        # three), as the sound test also only reports.
        print("figure: press %d: the device missed %d samples so far" % (k + 1, audio(page, "missed")))
        if not wait_for_rest(page, k + 2):
            fail("Web Audio did not rest again after the tone")
    check(not page.errors(), "the page reported no errors: %s" % page.errors())
    print("figure: key to sound in the browser, after a rest: %.1f ms median of %d (%s)"
          % (statistics.median(rested), presses, ", ".join("%.1f" % t for t in rested)))
    print("figure: key to sound in the browser, Web Audio running: %.1f ms median of %d (%s)"
          % (statistics.median(running), presses, ", ".join("%.1f" % t for t in running)))
    print("figure: key to picture presented in the browser: %.1f ms median of %d"
          % (statistics.median(pictures), len(pictures)))


def main(build, presses):
    with browser.Session(build) as session:
        session.devtools.send("Page.addScriptToEvaluateOnNewDocument", source=WATCH)
        silence_rests_web_audio_and_a_key_wakes_it(session, presses)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 2)
