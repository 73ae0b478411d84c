"""Serves the web build's pages on this machine alone (127.0.0.1) and
prints the address of each, until Ctrl+C.

usage: serve.py BUILD_WEB [PORT]   (PORT 8800 by default; 0: any free one)
"""

import functools
import http.server
import os
import sys


def main():
    root = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8800
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        sys.exit("cannot serve on 127.0.0.1:%d (%s); give another port: scripts/web PORT" % (port, e.strerror))
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    print("Serving the pages of %s on %s (Ctrl+C ends it):" % (root, base))
    print("  " + base)
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if name.endswith(".html") and name != "index.html" and os.path.exists(
                    os.path.join(folder, name[:-len(".html")] + ".wasm")):
                print("  " + base + os.path.relpath(os.path.join(folder, name), root))
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
