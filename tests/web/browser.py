"""Drives the web build's pages in a real, headless Chromium, as a user would.

Serves a folder (the web build, and more folders under names of their own)
over HTTP on 127.0.0.1, starts Chromium with a profile folder of its own
and the DevTools port it picks itself, and talks the DevTools protocol to
the page: navigate, read what the page keeps (JavaScript expressions) and
what its program printed, press keys, click, touch the page's controls
(with touch emulation), stand in for gamepads, choose files in a file
picker, drop files, take screenshots. Tests can so run side by side. Run with Debian's
/usr/bin/python3 (python3-websocket).

A test of a new program's page needs only:

    with browser.Session(build_dir) as session:
        page = session.open("demo/rtsim-demo.html")
        page.wait_for("Module.rtsim.presentations > 80", 10)
        shot = page.canvas()          # the canvas's pixels, exactly
        page.press("Space")
"""

import base64
import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

# The desktop tests' helpers (pictures, the palette, the font, music files)
# serve the browser's tests too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import desktop  # noqa: E402
from desktop import fail  # noqa: E402

CHROMIUM = "/usr/bin/chromium"


class Server:
    """An HTTP server on 127.0.0.1 and a port of its own, in a thread of the
    test: `root` at /, and each of `mounts` (name -> folder) at /name/."""

    def __init__(self, root, mounts=None):
        mounts = dict(mounts or {})

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                                  **{".wasm": "application/wasm", ".js": "text/javascript"})

            def translate_path(self, path):
                first = path.lstrip("/").split("/", 1)
                if first[0] in mounts:
                    rest = first[1] if len(first) > 1 else ""
                    return os.path.join(mounts[first[0]], *[p for p in rest.split("?")[0].split("/") if p])
                return super().translate_path(path)

            def end_headers(self):
                # Every test loads the build's files afresh.
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=root)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path.lstrip("/"))

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class DevTools:
    """One WebSocket connection to a page target: commands and their answers,
    and the events that come in between."""

    def __init__(self, ws_url):
        import websocket

        self.ws = websocket.create_connection(ws_url, timeout=60, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.lock = threading.Lock()

    def send(self, method, timeout=60, **params):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
            self.ws.send(json.dumps({"id": ident, "method": method, "params": params}))
            deadline = time.time() + timeout
            while True:
                self.ws.settimeout(max(0.1, deadline - time.time()))
                message = json.loads(self.ws.recv())
                if message.get("id") == ident:
                    if "error" in message:
                        raise RuntimeError("%s: %s" % (method, message["error"]))
                    return message.get("result", {})
                if "method" in message:
                    self.events.append(message)

    def close(self):
        self.ws.close()


class Page:
    """The page in the browser's one tab."""

    def __init__(self, devtools, server):
        self.devtools = devtools
        self.server = server

    def navigate(self, path, timeout=30):
        """Goes to a page of the server's and waits for its document (its
        elements, not yet its program)."""
        url = self.server.url(path)
        self.devtools.send("Page.navigate", url=url)
        if not self.wait_for("location.href == %s && document.readyState != 'loading'" % json.dumps(url), timeout):
            fail("the page %s did not load within %d s" % (url, timeout))

    def evaluate(self, expression, await_promise=False, timeout=60):
        """The value of a JavaScript expression in the page (JSON values)."""
        result = self.devtools.send("Runtime.evaluate", timeout=timeout, expression=expression,
                                    returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("exception", {})
                                           .get("description", result["exceptionDetails"])))
        return result["result"].get("value")

    def wait_for(self, expression, timeout, interval=0.05):
        """Waits until the expression is true in the page; its value, or None
        once the time is up."""
        deadline = time.time() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except RuntimeError:
                value = None  # the page is still loading its script
            if value:
                return value
            if time.time() > deadline:
                return None
            time.sleep(interval)

    def errors(self):
        """The page's uncaught exceptions and error messages so far."""
        out = []
        for e in self.devtools.events:
            if e["method"] == "Runtime.exceptionThrown":
                out.append(e["params"]["exceptionDetails"].get("exception", {}).get("description", "exception"))
            elif e["method"] == "Runtime.consoleAPICalled" and e["params"]["type"] == "error":
                out.append(" ".join(str(a.get("value", a.get("description"))) for a in e["params"]["args"]))
        return out

    def printed(self):
        """The lines the program printed so far, under the picture."""
        return self.evaluate("document.getElementById('output').textContent").splitlines()

    def printed_after(self, action, count, pick=lambda line: line, timeout=5):
        """Does the action (JavaScript, or a function) and returns the lines
        the program printed after it, each as `pick` makes it (None leaves
        it out): once `count` of them came (or the time is up), and three
        frames more for one that should not come."""
        def picked():
            return [p for p in map(pick, self.printed()) if p is not None]
        mark = len(picked())
        if callable(action):
            action()
        else:
            self.evaluate(action)
        deadline = time.time() + timeout
        while len(picked()) - mark < count and time.time() < deadline:
            time.sleep(0.05)
        self.wait_for("Module.rtsim.presentations > %d" % (self.evaluate("Module.rtsim.presentations") + 3), 5)
        return picked()[mark:]

    def canvas(self, scaled=True):
        """The canvas's pixels as drawn: a desktop.Image of RGB. They travel
        as a PNG (lossless, and small for the machine's flat colours). The
        canvas is the mode's own size and the page scales it: `scaled`, each
        pixel repeated to the whole scale at which the page shows it (2 x 2
        in the window, as the desktop's window shows the picture), so the
        desktop's expected pictures serve; otherwise the canvas's own."""
        url, shown = self.evaluate("(() => { const c = document.getElementById('canvas');"
                                   " return [c.toDataURL('image/png'), c.clientWidth / c.width]; })()")
        image = decode_png(base64.b64decode(url.split(",", 1)[1]))
        if not scaled or shown < 2 or shown != int(shown):
            return image
        return scale_image(image, int(shown))

    def screenshot(self, clip=None):
        """What the browser shows, as a desktop.Image of RGB; `clip` an
        element's id to take only that element."""
        params = {"format": "png"}
        if clip:
            box = self.evaluate("(() => { const r = document.getElementById(%s).getBoundingClientRect();"
                                " return [r.left, r.top, r.width, r.height]; })()" % json.dumps(clip))
            params["clip"] = {"x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 1}
        png = base64.b64decode(self.devtools.send("Page.captureScreenshot", **params)["data"])
        return decode_png(png)

    def key(self, name, down, modifiers=0):
        """A key going down or up, by its KeyboardEvent.code ("KeyA",
        "Enter", "AltLeft" ...), as the keyboard sends it."""
        key, text, vk = KEYS.get(name, (name, "", 0))
        params = {"type": ("rawKeyDown" if down else "keyUp"), "code": name, "key": key,
                  "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        self.devtools.send("Input.dispatchKeyEvent", **params)
        if down and text:
            self.devtools.send("Input.dispatchKeyEvent", type="char", text=text, key=key, code=name,
                               modifiers=modifiers)

    def press(self, name, seconds=0.1, modifiers=0):
        """A key held down as a user presses it, long enough for 50 Hz polling."""
        self.key(name, True, modifiers)
        time.sleep(seconds)
        self.key(name, False, modifiers)

    def click(self, element_id):
        """A left click in the middle of the element."""
        x, y = self.evaluate("(() => { const r = document.getElementById(%s).getBoundingClientRect();"
                             " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(element_id))
        for kind in ("mousePressed", "mouseReleased"):
            self.devtools.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def touch_controls(self):
        """The page's touch controls, in its order: (key name, left, top,
        width, height, shown) each."""
        return self.evaluate("Array.from(document.querySelectorAll('#touch [data-rtsim-key]'), e => {"
                             " const r = e.getBoundingClientRect(); return [e.dataset.rtsimKey, r.left, r.top,"
                             " r.width, r.height, !!e.offsetParent]; })")

    def touch_centres(self):
        """Where a finger presses each touch control: key name -> (x, y)."""
        return {b[0]: (b[1] + b[3] / 2, b[2] + b[4] / 2) for b in self.touch_controls()}

    def touch(self, kind, *fingers):
        """A touch event ("touchStart", "touchMove", "touchEnd"), given the
        fingers on the screen after it, (id, (x, y)) each (none for the
        last one's end); the page needs the session's touch emulation."""
        points = [{"x": x, "y": y, "id": i} for i, (x, y) in fingers]
        self.devtools.send("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def choose_files(self, element_id, paths):
        """Chooses files in a file picker (an <input type=file>)."""
        document = self.devtools.send("DOM.getDocument")
        node = self.devtools.send("DOM.querySelector", nodeId=document["root"]["nodeId"],
                                  selector="#" + element_id)
        self.devtools.send("DOM.setFileInputFiles", files=[os.path.abspath(p) for p in paths], nodeId=node["nodeId"])

    def drop_files(self, paths, x=320, y=240):
        """Drops files on the page at (x, y), as dragged from a file manager."""
        data = {"items": [], "files": [os.path.abspath(p) for p in paths], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.devtools.send("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)


# Key, text and Windows virtual key code of the keys the tests press, by
# their KeyboardEvent.code.
KEYS = {"Enter": ("Enter", "\r", 13), "AltLeft": ("Alt", "", 18), "AltRight": ("AltGraph", "", 18),
        "Space": (" ", " ", 32), "Escape": ("Escape", "", 27), "PageUp": ("PageUp", "", 33),
        "PageDown": ("PageDown", "", 34), "ArrowLeft": ("ArrowLeft", "", 37), "ArrowUp": ("ArrowUp", "", 38),
        "ArrowRight": ("ArrowRight", "", 39), "ArrowDown": ("ArrowDown", "", 40),
        "ShiftLeft": ("Shift", "", 16), "ShiftRight": ("Shift", "", 16), "ControlLeft": ("Control", "", 17),
        "ControlRight": ("Control", "", 17), "Tab": ("Tab", "", 9), "Backspace": ("Backspace", "", 8),
        "F2": ("F2", "", 113), "F6": ("F6", "", 117), "F8": ("F8", "", 119), "Numpad5": ("5", "5", 101)}
for _c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
    KEYS["Key" + _c] = (_c.lower(), _c.lower(), ord(_c))
for _d in "0123456789":
    KEYS["Digit" + _d] = (_d, _d, ord(_d))
ALT = 1  # the DevTools protocol's modifier bit of Alt

# The page's touch controls where its build chose none, in their order.
DEFAULT_TOUCH_KEYS = ["UP", "DOWN", "LEFT", "RIGHT", "SPACE", "LCONTROL", "ENTER"]

# Stands in for the Gamepad API before a page's own script runs: pads shaped
# as the browser's standard layout, which the test changes through
# window.testPads (testPad(buttons, axes) makes one); the first is plugged
# in at the page's load. tapPad(pad, button) presses a button for one read
# of the API only: the read after it finds it up again. connectPad(pad,
# button) plugs in a pad as a browser makes one known, by a press of a
# button, which its gamepadconnected event shows and which is let go
# before any read.
STAND_IN_PADS = """
(() => {
  const standard = (buttons, axes) => ({
    id: 'Test pad', connected: true, mapping: 'standard', timestamp: 0,
    buttons: Array.from({length: buttons}, () => ({pressed: false, touched: false, value: 0})),
    axes: new Array(axes).fill(0)});
  window.testPad = standard;
  window.testPads = [standard(17, 4), null, null, null];
  navigator.getGamepads = () => window.testPads;
  window.connectPad = (pad, button) => {
    window.testPads[pad] = standard(17, 4);
    const pressed = Object.assign(standard(17, 4), {index: pad});
    pressed.buttons[button].pressed = true;
    const e = new Event('gamepadconnected');
    e.gamepad = pressed;
    window.dispatchEvent(e);
  };
  window.tapPad = (pad, button) => {
    let tapped = true;
    window.testPads[pad].buttons[button] = {
      get pressed() { const was = tapped; tapped = false; return was; }, touched: false, value: 0};
  };
  window.addEventListener('load', () => {
    const e = new Event('gamepadconnected');
    e.gamepad = window.testPads[0];
    window.dispatchEvent(e);
  });
})();
"""


def scale_image(image, scale):
    """A desktop.Image with each pixel a square of scale x scale."""
    row_bytes = 3 * image.width
    rows = []
    for y in range(image.height):
        row = image.data[y * row_bytes:(y + 1) * row_bytes]
        wide = b"".join(row[i:i + 3] * scale for i in range(0, row_bytes, 3))
        rows.append(wide * scale)
    return desktop.Image(image.width * scale, image.height * scale, b"".join(rows))


def decode_png(png):
    """A PNG as a desktop.Image of RGB, through ImageMagick; its size from
    its header (IHDR, right after the signature)."""
    width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
    out = subprocess.run([desktop.CONVERT, "png:-", "-depth", "8", "rgb:-"], input=png, capture_output=True,
                         check=True).stdout
    return desktop.Image(width, height, out[:width * height * 3])


class Session:
    """A private Chromium, its profile folder and an HTTP server for the
    build's pages (and the folders in `mounts`); one page."""

    def __init__(self, build_dir, mounts=None, window=(1024, 768), autoplay=True):
        """`autoplay` lets pages play sound without a click first, as the
        tests want; without it the browser holds sound until a click or a
        key, as a person's does."""
        require_tools()
        self.profile = tempfile.mkdtemp(prefix="rtsim-chromium-")
        self.server = Server(build_dir, mounts)
        args = [CHROMIUM, "--headless=new", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--window-size=%d,%d" % window,
                # A page in front, as a user's: no timer of it held back.
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", "about:blank"]
        if autoplay:
            args.insert(1, "--autoplay-policy=no-user-gesture-required")
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.devtools = None
        try:
            port = self._devtools_port()
            target = self._page_target(port)
            self.devtools = DevTools(target["webSocketDebuggerUrl"])
            for domain in ("Page", "Runtime", "DOM"):
                self.devtools.send(domain + ".enable")
        except BaseException:
            self.stop()
            raise

    def _devtools_port(self, timeout=30):
        """The port Chromium chose, which it writes into the profile folder."""
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                fail("Chromium ended at once with status %d" % self.proc.returncode)
            try:
                with open(path) as f:
                    return int(f.readline())
            except (OSError, ValueError):
                time.sleep(0.05)
        fail("Chromium opened no DevTools port within %d s" % timeout)

    def _page_target(self, port):
        with urllib.request.urlopen("http://127.0.0.1:%d/json" % port) as f:
            for target in json.load(f):
                if target.get("type") == "page":
                    return target
        fail("Chromium has no page")

    def stand_in_pads(self, then=""):
        """Every page loaded from now on reads the stand-in pads of
        STAND_IN_PADS, and runs `then` (JavaScript) right after them."""
        self.devtools.send("Page.addScriptToEvaluateOnNewDocument", source=STAND_IN_PADS + then)

    def emulate_touch(self, enabled):
        """A touch screen of 16 fingers, or none, for the pages loaded from
        now on."""
        self.devtools.send("Emulation.setTouchEmulationEnabled", enabled=enabled, maxTouchPoints=16)

    def open(self, path):
        """Navigates the tab to a page of the build and returns it."""
        page = Page(self.devtools, self.server)
        page.navigate(path)
        return page

    def renderer_pids(self):
        """The process ids of this Chromium's page renderers (run with
        --type=renderer; not those of its own user interface)."""
        pids = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read()  # Chromium sets it as one line
                with open("/proc/%s/stat" % pid) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            if b"--type=renderer" in cmdline and b"--top-chrome-webui" not in cmdline \
                    and parent_chain(parent, self.proc.pid):
                pids.append(int(pid))
        return pids

    def stop(self):
        if self.devtools:
            try:
                self.devtools.close()
            except Exception:
                pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.server.stop()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def parent_chain(pid, ancestor):
    """Whether `ancestor` is pid or one of its ancestors."""
    for _ in range(16):
        if pid == ancestor:
            return True
        if pid <= 1:
            return False
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            return False
    return False


def require_tools():
    if not os.path.exists(CHROMIUM):
        fail("missing %s (run scripts/setup)" % CHROMIUM)
    try:
        import websocket  # noqa: F401
    except ImportError:
        fail("missing Python's websocket module (python3-websocket; run scripts/setup)")
    if not shutil.which(desktop.CONVERT):
        fail("missing ImageMagick's convert (run scripts/setup)")


if __name__ == "__main__":
    sys.exit("a module for the web tests")
