"""Every performance figure of the project in one table, with its goal.

Runs the Google Benchmark binaries of a release build (JSON output, the
median of several repetitions; the clock's in a private X server with
ALSA's null device, so that Allegro's real sound driver is live), and
those of the default build (RelWithDebInfo, what a plain cmake gives) for
a column of their own; the sprite beside Allegro's and SDL2's; the pacing
script, with SDL2's framebuffer path beside the moving picture; the
latency script (key to sound and to picture, beside a bare Allegro loop
and SDL2); rtsim-play's WAV render of a real song, band-limited and exact
(the median of several runs) and its CPU with and without scopes. Prints
one row a figure: what was measured, the value, the default build's where
it has one, the goal and whether it is met (in every build measured).
Ratios are taken within one run.

With --web, the browser build's figures too: key to sound through Web Audio
(beside the desktop's), the CPU of Chromium's renderer
for the still demo's page and rtsim-play's (beside the desktop programs'
CPU above), the pages' frame rates, and how much of the sound that
rtsim-play's page hands to Web Audio equals the offline mode's.

usage: report.py BUILD_DIR DEFAULT_BUILD_DIR MUSIC_DIR [--pacing-seconds S]
                 [--pacing-rounds N] [--presses N] [--web BUILD_WEB]
"""

import argparse
import contextlib
import io
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "e2e"), os.path.join(HERE, "pacing")]
import desktop  # noqa: E402

SCREEN_PIXELS = 320 * 240
# CPU of program + X server as a share of the bare loop's: stricter than
# the goals that CI checks with its margin (pacing.py).
CPU_GOALS = {"demo": 0.3, "moving": 0.5, "play": 0.5}
# The browser's pages as a share of the bare canvas page's.
WEB_GOALS = {"the still demo": 0.3, "rtsim-play": 0.8}
SONG = "dancing_queen.psg"
RENDER_RUNS = 5


def run_benchmarks(binary, env=None):
    """Median figures by benchmark name: real time in ns and items a second."""
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True, env=env).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        figure = {"ns": b["real_time"] * scale, "items": b.get("items_per_second")}
        # By its whole name, and by the benchmark's own name for its first case.
        figures[b["run_name"]] = figure
        figures.setdefault(b["run_name"].split("/")[0], figure)
    return figures


def clock_benchmarks(binary):
    """The clock's figures, silent and with Allegro's sound driver live."""
    with tempfile.TemporaryDirectory() as workdir, desktop.Xvfb() as xvfb:
        config = os.path.join(workdir, "asound.conf")
        with open(config, "w") as f:
            f.write("pcm.!default { type null }\n")
        return run_benchmarks(binary, xvfb.env(ALSA_CONFIG_PATH=config))


def pacing(build, music_dir, seconds, rounds):
    """The pacing script's figures by name: the median and its text."""
    result = subprocess.run(
        ["/usr/bin/python3", os.path.join(HERE, "pacing", "pacing.py"),
         os.path.join(build, "bench", "pacing", "bare_loop"), os.path.join(build, "demo", "rtsim-demo"),
         os.path.join(build, "bench", "pacing", "pacing_probe"), os.path.join(build, "play", "rtsim-play"),
         music_dir, "--seconds", str(seconds), "--rounds", str(rounds),
         "--sdl", os.path.join(build, "bench", "latency", "sdl_probe")],
        capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("the pacing script failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
    out = result.stdout
    values = {}
    for line in out.splitlines():
        m = re.match(r"(.+?)\s{2,}(\S+)(.*?)(\s{2,}goal.*)?$", line)
        if m:
            values[m.group(1)] = (float(m.group(2)), (m.group(2) + m.group(3)).strip())
    return values


def latency(build, presses):
    """The latency script's figures: {probe: (sound text, picture text,
    sound median ms, sound p95 ms)}."""
    result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "latency", "latency.py"), build,
                             "--presses", str(presses)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("the latency script failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
    figures = {}
    for line in result.stdout.splitlines():
        m = re.match(r"(.+?)\s+key to sound (\S+) / (\S+) ms\s+key to picture (\S+ / \S+ ms)", line)
        if m:
            figures[m.group(1).strip()] = ("%s / %s ms" % (m.group(2), m.group(3)), m.group(4),
                                           float(m.group(2)), float(m.group(3)))
    return figures


def render_speed(build, song, *options):
    """Seconds of music rendered a second of wall time: the whole song into
    a WAV file, with no display, the median of several runs."""
    play = os.path.join(build, "play", "rtsim-play")
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    with tempfile.TemporaryDirectory(prefix="rtsim-render-") as workdir:
        out = os.path.join(workdir, "song.wav")
        times = []
        for _ in range(RENDER_RUNS):
            started = time.monotonic()
            subprocess.run([play, "--wav", out, *options, song], env=env, check=True)
            times.append(time.monotonic() - started)
        music_seconds = (os.path.getsize(out) - 44) / 2 / 44100
    return music_seconds / statistics.median(times), statistics.median(times), music_seconds


def probe_figures(script, *args):
    """The figures a probe script of this folder prints, a name and a value
    per line (two spaces or more between them), by name."""
    out = subprocess.run(["/usr/bin/python3", os.path.join(HERE, script), *args],
                         capture_output=True, text=True, check=True).stdout
    values = {}
    for line in out.splitlines():
        m = re.match(r"(.+?)\s{2,}(\S+)", line)
        if m:
            values[m.group(1)] = float(m.group(2))
    return values


def play_cpu(build, song, seconds):
    """rtsim-play's CPU with and without its scopes, by figure name."""
    return probe_figures("play_cpu.py", os.path.join(build, "play", "rtsim-play"), song, "--seconds", str(seconds))


def capture_cpu(build, seconds):
    """The CPU of programs recording a GIF and not, by figure name."""
    return probe_figures("capture_cpu.py", os.path.join(build, "demo", "rtsim-demo"),
                         os.path.join(build, "examples", "breakout"),
                         os.path.join(build, "bench", "pacing", "pacing_probe"), "--seconds", str(seconds))


def web_cpu(web_build, seconds):
    """The browser renderer's CPU and the pages' frame rates, by figure name."""
    return probe_figures("web_cpu.py", web_build, "--seconds", str(seconds))


def web_latency(web_build, presses):
    """Key to sound in the browser (bench/web_latency.py): {figure: (value
    for the verdict, text)}."""
    result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "web_latency.py"), web_build,
                             "--presses", str(presses)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("the browser's latency script failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
    figures = {}
    for line in result.stdout.splitlines():
        m = re.match(r"(.+?)\s{2,}(\S+)( / \S+)? ms", line)
        if m:
            figures[m.group(1)] = (float(m.group(2)), m.group(2) + (m.group(3) or "") + " ms")
    return figures


def web_sound(web_build, song):
    """Of the first 10 s of the song that rtsim-play's page handed to Web
    Audio, the samples equal to the offline mode's (the web build's own),
    the first sounds aligned; and how many were compared."""
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
    import web_sound_test as sound
    with contextlib.redirect_stdout(io.StringIO()):  # the test's own lines
        handed, _, _ = sound.record(web_build, os.path.dirname(song), os.path.basename(song), sound.RECORD_SECONDS)
    render = os.path.join(web_build, "tests", "web", "offline_render.js")
    reference = sound.offline(render, song, sound.SECONDS_COMPARED * 50 + 50)[:sound.SECONDS_COMPARED * 44100]
    start = next(i for i, v in enumerate(handed) if v) - next(i for i, v in enumerate(reference) if v)
    return sum(1 for a, b in zip(handed[start:], reference) if a == b), len(reference)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("default_build")
    parser.add_argument("music_dir")
    parser.add_argument("--pacing-seconds", type=float, default=20.0)
    parser.add_argument("--pacing-rounds", type=int, default=3)
    parser.add_argument("--presses", type=int, default=110)
    parser.add_argument("--web", help="the browser build's folder, for its figures")
    args = parser.parse_args()

    def micro(build):
        bench = os.path.join(build, "bench")
        figures = clock_benchmarks(os.path.join(bench, "clock_bench"))
        for name in ("graphics_bench", "synthesis_bench", "capture_bench"):
            figures.update(run_benchmarks(os.path.join(bench, name)))
        return figures

    figures = micro(args.build)
    default_figures = micro(args.default_build)
    figures.update(run_benchmarks(os.path.join(args.build, "bench", "sprite_compare_bench")))
    pace = pacing(args.build, args.music_dir, args.pacing_seconds, args.pacing_rounds)
    lat = latency(args.build, args.presses)
    web_lat = web_latency(args.web, args.presses) if args.web else {}
    song = os.path.join(args.music_dir, SONG)
    speed, render_seconds, song_seconds = render_speed(args.build, song)
    exact_speed, exact_seconds, _ = render_speed(args.build, song, "--exact")
    cpu = play_cpu(args.build, song, args.pacing_seconds)
    recording = capture_cpu(args.build, args.pacing_seconds)

    def micro_rows(figures):
        """The rows of the micro benchmarks, from one build's figures."""
        memcpy = figures["BM_Memcpy76800"]["ns"]
        per_pixel_memcpy = memcpy / SCREEN_PIXELS

        def per_pixel(name):
            """A blit's time per destination pixel, in memcpys of as many bytes."""
            return 1e9 / figures[name]["items"] / per_pixel_memcpy

        silent = figures["BM_WaitCyclesWithinAFrame"]["ns"]
        live = figures.get("BM_WaitCyclesSoundLive", {}).get("ns", float("nan"))
        plain = figures["BM_BlitUnitScale"]["ns"]
        return [
            ("clock charge, usual path, silent", silent, "%.2f ns", "<= 5 ns", lambda v: v <= 5),
            ("clock charge, usual path, sound live", live, "%.2f ns", "(see ratio)", None),
            ("clock charge, sound live / silent", live / silent, "%.2f", "<= 1.5", lambda v: v <= 1.5),
            ("memcpy of 76800 bytes", memcpy / 1e3, "%.2f us", "(reference)", None),
            ("rt_Blit 320x240 at 1.0", plain / memcpy, "%.2f x memcpy", "<= 4 x memcpy", lambda v: v <= 4),
            ("rt_MaskedBlit 320x240 at 1.0", figures["BM_MaskedBlitUnitScale"]["ns"] / plain, "%.2f x rt_Blit",
             "<= 1.3 x rt_Blit", lambda v: v <= 1.3),
            ("rt_Blit at 2.0, 320x240 drawn", per_pixel("BM_BlitScale2"), "%.2f x memcpy", "<= 8 x memcpy",
             lambda v: v <= 8),
            ("rt_Blit at 0.5, 256x240 drawn", per_pixel("BM_BlitScaleHalf"), "%.2f x memcpy", "<= 8 x memcpy",
             lambda v: v <= 8),
            ("rt_Blit mirrored, 320x240 drawn", per_pixel("BM_BlitMirrored"), "%.2f x memcpy", "<= 8 x memcpy",
             lambda v: v <= 8),
            ("rt_MaskedBlit at 2.0, 320x240", per_pixel("BM_MaskedBlitScale2"), "%.2f x memcpy", "(no goal)", None),
            ("rt_MaskedBlit mirrored, 320x240", per_pixel("BM_MaskedBlitMirrored"), "%.2f x memcpy", "(no goal)",
             None),
            ("rt_MaskedBlit 16x16 sprite", 1e9 / figures["BM_MaskedSprites16"]["items"], "%.0f ns a blit",
             "<= 120 ns", lambda v: v <= 120),
            ("rt_Blit at xscale 20 (demo)", figures["BM_BlitScale20DemoFrame"]["items"] / 1e9, "%.2f G px/s",
             ">= 1 G px/s", lambda v: v >= 1),
            ("rt_UploadGraphic 512x512", figures["BM_Upload512x512"]["ns"] / 1e6, "%.1f ms", "<= 60 ms",
             lambda v: v <= 60),
            ("synthesis, blocks of 512", figures["BM_SynthesisBlocksOf512/scopes:0"]["items"] / 1e6,
             "%.0f M samples/s", ">= 300 M samples/s", lambda v: v >= 300),
            ("synthesis with the scope tap on", figures["BM_SynthesisBlocksOf512/scopes:1"]["items"] / 1e6,
             "%.0f M samples/s", ">= 100 M samples/s", lambda v: v >= 100),
            ("band-limited synthesis, blocks of 512", figures["BM_BandLimitedBlocksOf512"]["items"] / 1e6,
             "%.0f M samples/s", "(see the WAV render)", None),
            ("GIF frame of a picture new in every pixel", figures["BM_GifFrameWhole"]["ns"] / 1e3, "%.0f us",
             "(see the recording's CPU)", None),
            ("GIF frame of a 40x40 change", figures["BM_GifFrame40x40"]["ns"] / 1e3, "%.1f us", "(no goal)", None),
        ]

    rows = [(name, value, fmt, goal, met, default[1]) for (name, value, fmt, goal, met), default
            in zip(micro_rows(figures), micro_rows(default_figures))]
    sprite = 1e9 / figures["BM_MaskedSprites16"]["items"]
    rows += [(name, value, fmt, goal, met, None) for name, value, fmt, goal, met in [
        ("Allegro draw_sprite 16x16", 1e9 / figures["BM_AllegroDrawSprite"]["items"], "%.0f ns a blit", "", None),
        ("SDL2 colour-keyed blit 16x16", 1e9 / figures["BM_SdlColourKey/rle:0"]["items"], "%.0f ns a blit", "",
         None),
        ("SDL2 RLE colour key 16x16", 1e9 / figures["BM_SdlColourKey/rle:1"]["items"], "%.0f ns a blit", "", None),
        ("rt_MaskedBlit sprite / SDL2 RLE", sprite / (1e9 / figures["BM_SdlColourKey/rle:1"]["items"]), "%.2f",
         "< 1", lambda v: v < 1),
    ]]
    rows += [(name, value, fmt, goal, met, None) for name, value, fmt, goal, met in [
        ("WAV render of a %.1f s song, band-limited" % song_seconds, speed,
         "%%.0f x real time (%.3f s)" % render_seconds, ">= 300 x real time", lambda v: v >= 300),
        ("WAV render of a %.1f s song, --exact" % song_seconds, exact_speed,
         "%%.0f x real time (%.3f s)" % exact_seconds, ">= 500 x real time", lambda v: v >= 500),
        ("frames a second", pace["frames a second"], None, "50.0 +- 0.2", lambda v: abs(v - 50) <= 0.2),
        ("worst frame interval", pace["worst frame interval"], None, "<= 30 ms", lambda v: v <= 30),
        ("p99 frame interval", pace["p99 frame interval"], None, "<= 21 ms", lambda v: v <= 21),
        ("frames a second, a core beside two busy loops", pace["frames a second, busy core"], None, "50.0 +- 0.2",
         lambda v: abs(v - 50) <= 0.2),
        ("p99 frame interval, a core beside two busy loops", pace["p99 interval, busy core"], None, "<= 21 ms",
         lambda v: v <= 21),
    ]]
    for program in ("bare", "demo", "moving", "play", "sdl"):
        for part in ("program", "X server", "both"):
            rows.append(("CPU of %s, %s (%% of a core)" % (program, part), pace["CPU of %s, %s" % (program, part)],
                         None, "(baseline)" if program == "bare" and part == "both" else "", None, None))
        for part in ("main thread", "all threads"):
            rows.append(("wakes a second of %s, %s" % (program, part), pace["wakes of %s, %s" % (program, part)],
                         None, "", None, None))
    for program, goal in CPU_GOALS.items():
        rows.append(("CPU ratio %s / bare, program + X" % program, pace["CPU ratio %s / bare" % program], None,
                     "<= %.2f" % goal, lambda v, g=goal: v <= g, None))
    rows += [("CPU ratio sdl / bare, program + X", pace["CPU ratio sdl / bare"], None, "(SDL2's framebuffer)", None,
              None),
             ("CPU ratio moving / sdl", pace["CPU ratio moving / sdl"], None, "< 1", lambda v: v < 1, None)]
    # Key to sound and to picture, medians and 95th percentiles.
    for probe, label in (("rtsim", "rtsim, default set-up"), ("rtsim allegro-driver", "rtsim, Allegro's ALSA driver"),
                         ("rtsim low", "rtsim, the user's fragments of 256 x 4"),
                         ("allegro", "bare Allegro, default set-up"),
                         ("allegro low", "bare Allegro, fragments of 256 x 4"), ("sdl", "SDL2")):
        sound, picture, median, p95 = lat[probe]
        goal, met = ("<= 50 / 70 ms", (lambda v, p=p95: v <= 50 and p <= 70)) if probe == "rtsim" else ("", None)
        rows.append(("key to sound, %s (median / p95)" % label, (median, sound), None, goal, met, None))
        rows.append(("key to picture, %s (median / p95)" % label, (0.0, picture), None, "", None, None))
    # The browser's, measured the same way as far as a page allows: the
    # key event to the audio frame that Web Audio says leaves the device.
    for name, label in (("key to sound, browser", "key to sound, browser, Web Audio (median / p95)"),
                        ("key to the worklet's report, browser",
                         "key to the worklet's report of it, browser (median / p95)"),
                        ("Web Audio outputLatency", "Web Audio's outputLatency"),
                        ("Web Audio baseLatency", "Web Audio's baseLatency")):
        if name in web_lat:
            rows.append((label, web_lat[name], None, "", None, None))
    rows += [(name, value, fmt, goal, met, None) for name, value, fmt, goal, met in [
        ("CPU of rtsim-play with scopes", cpu["CPU of rtsim-play with scopes"], "%.1f %% of a core", "(see ratio)",
         None),
        ("CPU of rtsim-play without", cpu["CPU of rtsim-play without"], "%.1f %% of a core", "(baseline)", None),
        ("CPU ratio scopes / without", cpu["CPU ratio scopes / without"], "%.2f", "<= 1.2", lambda v: v <= 1.2),
    ]]
    # F8's recording: the goal is the programs' own; the moving picture,
    # every pixel new each frame, is the dearest case and has none.
    for what, goal in (("the still demo", 1.5), ("the game's demo", 1.5), ("a moving picture", None)):
        rows += [(name, value, fmt, g, met, None) for name, value, fmt, g, met in [
            ("CPU of %s recording" % what, recording["CPU of %s recording" % what], "%.1f %% of a core",
             "(see ratio)", None),
            ("CPU ratio recording %s" % what, recording["CPU ratio recording %s" % what], "%.2f",
             "<= %.1f" % goal if goal else "(no goal)", (lambda v, g=goal: v <= g) if goal else None),
        ]]
    if args.web:
        web = web_cpu(args.web, args.pacing_seconds)
        for name in ("the bare canvas page", "the still demo", "rtsim-play"):
            rows += [
                ("CPU of the browser's renderer, %s" % name, web["CPU of the browser, %s" % name], "%.1f %% of a core",
                 "(baseline)" if name not in WEB_GOALS else "(see ratio)", None, None),
                ("CPU of the browser's Web Audio, %s" % name, web["CPU of the browser's Web Audio, %s" % name],
                 "%.1f %% of a core", "(part of the renderer's)", None, None),
                ("frames a second in the browser, %s" % name, web["frames a second in the browser, %s" % name], "%.2f",
                 "50 +- 1 %", lambda v: abs(v - 50) <= 0.5, None),
                ("wakes a second of the page's main thread, %s" % name,
                 web["wakes a second of the page's main thread, %s" % name], "%.0f", "(measured)", None, None),
                ("wakes a second of the browser's renderer, %s" % name, web["wakes a second of the renderer, %s" % name],
                 "%.0f", "(measured)", None, None),
            ]
            if name in WEB_GOALS:
                goal = WEB_GOALS[name]
                rows.append(("CPU ratio in the browser, %s / bare page" % name,
                             web["CPU ratio in the browser, %s / bare" % name], "%.2f", "<= %.2f" % goal,
                             lambda v, g=goal: v <= g, None))
        equal, compared = web_sound(args.web, song)
        rows.append(("web: samples of %s's first 10 s equal to offline" % SONG, equal,
                     "%%d of %d" % compared, "all", lambda v, n=compared: v == n, None))
    print("| figure | Release | default build | goal | met |")
    print("|---|---|---|---|---|")
    for name, value, fmt, goal, met, default in rows:
        number, text = value if isinstance(value, tuple) else (value, fmt % value)
        default_text = "" if default is None else fmt % default
        verdict = "" if met is None else ("yes" if met(number) and (default is None or met(default)) else "NO")
        print("| %s | %s | %s | %s | %s |" % (name, text, default_text, goal, verdict))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
