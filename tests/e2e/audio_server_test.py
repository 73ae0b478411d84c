"""End to end: the audio server dies under a playing program and comes back.

rtsim-play plays a tune into a private JACK server through ALSA's file and
jack plugins. Mid-play the server is killed (SIGKILL, as a crash) and,
after a while, started again under its name. While it is gone the program
keeps its pace (frames a second of emulated time, read from its cycle
count through /proc/PID/mem: 50, or on a busy machine as many as it kept
with the server) and its CPU time; once the server takes
clients again the capture grows again within 2 s, by itself, at the pace
of real time, with the stream's buffer back at its first length, and the tone
is heard again. With the server killed once more, Esc ends the program with
status 0: its sound shut-down does not hang on the dead server (libjack's
answers may take seconds on a small, loaded machine). The program may take
up the new server before jack_wait sees it, so the capture is watched from
the server's start on; the 2 s count from the moment the server answered,
however long the server itself took to start.

usage: audio_server_test.py RTSIM_PLAY
"""

import os
import shutil
import sys
import tempfile
import threading
import time

import audio
import desktop
import ending
import memory
import music
from desktop import check, require

BYTES_A_SECOND = audio.RATE * 4  # 16-bit stereo capture
CYCLES_A_FRAME = 425448
GONE_SECONDS = 2.5
BACK_WITHIN = 2.0


def capture_size(capture):
    return os.path.getsize(capture) if os.path.exists(capture) else 0


def watch(program, variables, seconds):
    """Frames a second and the CPU share of the program over some seconds."""
    cycles, cpu, started = variables.u32("__rt_TotalCycles"), memory.cpu_seconds(program.proc.pid), time.time()
    time.sleep(seconds)
    took = time.time() - started
    frames = ((variables.u32("__rt_TotalCycles") - cycles) & 0xFFFFFFFF) / CYCLES_A_FRAME
    return frames / took, (memory.cpu_seconds(program.proc.pid) - cpu) / took


def grows_at_real_time(capture, seconds=1.0):
    """The capture's growth over some seconds, in seconds of sound a
    second. It grows a period of the ALSA device at a time: over a second
    those steps come to a few per cent at most."""
    before = capture_size(capture)
    time.sleep(seconds)
    return (capture_size(capture) - before) / BYTES_A_SECOND / seconds


def watch_return(capture, variables, jack, starting):
    """When the capture grows again, and the stream's buffer length then:
    read before the latency control of a new stream can have looked at its
    lag (after 32 buffers of time), so it is the length of the restart.
    Watched while the thread starting runs the server's start, and up to a
    second past BACK_WITHIN after the server answered."""
    # The new sound system opens the capture anew, from nothing.
    last = capture_size(capture)
    while starting.is_alive() or (jack.ready and time.time() < jack.ready + BACK_WITHIN + 1):
        size = capture_size(capture)
        if size > last:
            return time.time(), variables.u32("__ay_CurrentBufferSize")
        last = size
        time.sleep(0.01)
    return time.time(), variables.u32("__ay_CurrentBufferSize")


def main(play):
    desktop.require_tools()
    workdir = tempfile.mkdtemp(prefix="rtsim-audio-server-")
    jack = audio.Jack(workdir)
    try:
        tune = music.write_tune(os.path.join(workdir, "tune.psg"), frames=3000)
        env, capture = jack.capture_env()
        with desktop.Xvfb() as xvfb:
            program = desktop.Program([play, tune], xvfb.env(**env))
            try:
                wid = desktop.find_window(xvfb)
                time.sleep(2.5)  # the start-up frames, and some play
                variables = memory.Variables(program.proc.pid, play)
                pace, cpu = watch(program, variables, 1.0)
                rate = grows_at_real_time(capture)
                size = variables.u32("__ay_CurrentBufferSize")
                print("  playing: %.1f frames/s, CPU %.0f %%, capture at %.2f x real time, buffer %d"
                      % (pace, 100 * cpu, rate, size))
                check(0.8 <= rate <= 1.2, "the program plays at real-time pace")

                jack.crash()
                gone_pace, gone_cpu = watch(program, variables, GONE_SECONDS)
                gone_rate = grows_at_real_time(capture, 0.25)
                gone_size = variables.u32("__ay_CurrentBufferSize")
                print("  server gone: %.1f frames/s, CPU %.0f %%, capture at %.2f x real time, buffer %d"
                      % (gone_pace, 100 * gone_cpu, gone_rate, gone_size))
                # Its pace with the server is the most a busy machine lets
                # it keep (it runs slow, the library dropping the ticks it
                # missed, but never faster than real time).
                check(min(pace, 50) - 2.5 <= gone_pace <= 52.5 and gone_cpu <= cpu + 0.05,
                      "without the server the program keeps its pace and its CPU")
                check(gone_rate < 0.1, "nothing is captured while the server is gone")

                starting = threading.Thread(target=jack.start)
                starting.start()
                returned_at, back_size = watch_return(capture, variables, jack, starting)
                starting.join()
                require(jack.ready, "the JACK server started again")
                took = returned_at - jack.ready
                check(took <= BACK_WITHIN and back_size == audio.first_buffer_length(),
                      "the capture grows again %.2f s after the server was started (it answered jack_wait "
                      "after %.2f s), buffer %d" % (returned_at - jack.started, jack.ready - jack.started, back_size))
                time.sleep(0.5)
                start_of_return = capture_size(capture)
                back_rate = grows_at_real_time(capture, 1.0)
                check(0.8 <= back_rate <= 1.2, "the sound plays on at %.2f x real time" % back_rate)

                # Ending while the sound system still holds the dead server.
                jack.crash()
                time.sleep(0.3)
                asked = time.time()
                desktop.focus(xvfb, wid)
                desktop.hold_keys(xvfb, "Escape", 0.2)
                end = ending.wait_ending(program, asked, ending.OWN_END_WITHIN + 5)
                check(end.kind == "status 0" and end.seconds <= ending.OWN_END_WITHIN and not end.stderr_lines,
                      "with the server gone again, Esc ends it with status 0: %r" % end)
            finally:
                program.kill()
        returned = audio.left_channel(capture)[start_of_return // 4:]
        check(len(returned) > audio.RATE // 2 and max(returned) - min(returned) > 2000,
              "the tone is heard again (levels %d to %d)" % (min(returned), max(returned)))
    finally:
        jack.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
