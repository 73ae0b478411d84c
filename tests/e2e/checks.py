"""How an end-to-end script reports what it found.

Every check is recorded and printed ("ok: ..." or "FAIL: ..."), and a
failed one does not stop the script: the scenario goes on and reports its
other checks too. A failure that leaves nothing more to look at (fail(), or
a require() that does not hold: no window appeared, a program would not
start) ends that scenario only; an error of the test itself (an exception)
ends it the same way, and is counted as a failure. The script's other
scenarios still run. A scenario is a function decorated with @scenario;
what a script checks outside any scenario belongs to the script as a whole.

At the end the script prints a summary, every scenario with its checks
counted and its failures repeated, and exits with status 1 if any check
failed anywhere (also in a scenario that skip() ended, or in a thread), else
SKIP_STATUS if some scenario was skipped, else as it would have.
"""

import atexit
import functools
import os
import sys
import threading
import traceback

# What ctest takes as a skipped test (SKIP_RETURN_CODE).
SKIP_STATUS = 77

# Each line as the check is made, so that the program's own lines and the
# checks stay in order in the test's output.
sys.stdout.reconfigure(line_buffering=True)


class Abandoned(SystemExit):
    """Ends the current scenario after a failure; outside any scenario it
    ends the script with status 1."""

    def __init__(self, message):
        super().__init__(1)
        self.message = message


class Skipped(SystemExit):
    """Ends the current scenario as skipped; outside any scenario it ends
    the script with SKIP_STATUS."""

    def __init__(self, message):
        super().__init__(SKIP_STATUS)
        self.message = message


class Scenario:
    def __init__(self, name):
        self.name, self.passed, self.failures, self.skipped = name, 0, [], None


_lock = threading.Lock()
_whole = Scenario("(the script as a whole)")
_scenarios = [_whole]
_current = [_whole]


def _record(ok, message):
    with _lock:
        scenario = _current[-1]
        if ok:
            scenario.passed += 1
        else:
            scenario.failures.append(message)
    print(("ok: " if ok else "FAIL: ") + message)


def check(condition, message):
    """Records whether condition holds; the scenario goes on either way.
    Returns the condition, for a caller that cannot go on without it."""
    ok = bool(condition)
    _record(ok, message)
    return ok


def require(condition, message):
    """A check whose failure leaves the rest of the scenario meaningless:
    when it fails, the scenario ends here."""
    if not check(condition, message):
        raise Abandoned(message)


def fail(message):
    """A failure that ends the scenario."""
    _record(False, message)
    raise Abandoned(message)


def skip(message):
    """Ends the scenario as skipped: something it needs is not on this machine."""
    print("SKIP: " + message)
    with _lock:
        _current[-1].skipped = message
    raise Skipped(message)


def scenario(function):
    """Runs the decorated function as one scenario: its checks are counted
    apart, and a failure that ends it ends only it. Returns what the
    function returns, or None when the scenario ended early."""

    @functools.wraps(function)
    def run(*args, **kwargs):
        this = Scenario(function.__name__.replace("_", " "))
        with _lock:
            _scenarios.append(this)
            _current.append(this)
        print("-- scenario: " + this.name)
        try:
            return function(*args, **kwargs)
        except Abandoned:
            print("  (the scenario %s ends here)" % this.name)
        except Skipped:
            pass
        except Exception:  # an error of the test: reported, and the other scenarios run
            traceback.print_exc(file=sys.stdout)
            with _lock:
                this.failures.append("the test itself failed: " + traceback.format_exc().splitlines()[-1])
        finally:
            with _lock:
                _current.remove(this)
        return None

    return run


def _uncaught(kind, value, trace):
    """An exception that ends the script outside any scenario is a failure too."""
    if not issubclass(kind, SystemExit):
        with _lock:
            _whole.failures.append("the test itself failed: %s: %s" % (kind.__name__, value))
    sys.__excepthook__(kind, value, trace)


sys.excepthook = _uncaught


def _summary():
    """Prints every scenario's count and, when a check failed, ends the
    process with status 1 whatever status it was ending with."""
    shown = [s for s in _scenarios if s is not _whole or s.passed or s.failures]
    failed = sum(len(s.failures) for s in _scenarios)
    skipped = [s for s in _scenarios if s.skipped]
    print("summary:")
    for s in shown:
        state = "skipped (%s), " % s.skipped if s.skipped else ""
        print("  %s: %s%d checks, %d failed" % (s.name, state, s.passed + len(s.failures), len(s.failures)))
        for message in s.failures:
            print("    FAIL: " + message)
    sys.stdout.flush()
    sys.stderr.flush()
    if failed:
        os._exit(1)
    if skipped:
        os._exit(SKIP_STATUS)


atexit.register(_summary)
