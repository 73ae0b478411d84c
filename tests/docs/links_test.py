"""Every link of the project's pages leads somewhere: each relative link of
README.md, CONTRIBUTING.md, CHANGELOG.md, docs/*.md and examples/README.md
names a file of the tree, and each #anchor (on the same page or another)
names a heading of that page, made into an anchor as the common Markdown
renderers do (lower case, punctuation dropped, spaces as hyphens, a
repeated heading numbered). Links to other sites are not followed.

usage: links_test.py TOP
"""

import glob
import os
import re
import sys

LINK = re.compile(r"(?<!!)\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)|!\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(text):
    """The page's lines outside fenced code and indented code blocks."""
    fenced = False
    previous_blank = True
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        indented = line.startswith("    ") and previous_blank
        if not fenced and not indented:
            yield line
        previous_blank = (not line.strip()) or (indented and previous_blank)


def anchors(path):
    seen = {}
    out = set()
    with open(path, encoding="utf-8") as f:
        for line in prose_lines(f.read()):
            m = HEADING.match(line)
            if not m:
                continue
            text = re.sub(r"`([^`]*)`", r"\1", m.group(2))
            text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
            slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
            n = seen.get(slug, 0)
            seen[slug] = n + 1
            out.add(slug if n == 0 else f"{slug}-{n}")
    return out


def main(top):
    pages = [os.path.join(top, p) for p in ("README.md", "CONTRIBUTING.md", "CHANGELOG.md")]
    pages += sorted(glob.glob(os.path.join(top, "docs", "*.md")))
    pages.append(os.path.join(top, "examples", "README.md"))
    pages = [p for p in pages if os.path.exists(p)]
    failures = 0
    links = 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = "\n".join(prose_lines(f.read()))
        for m in LINK.finditer(text):
            target = m.group(1) or m.group(2)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue
            links += 1
            path, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            name = os.path.relpath(page, top)
            if not os.path.exists(where):
                print(f"FAIL: {name} links to {target}: no such file")
                failures += 1
            elif anchor and (not where.endswith(".md") or anchor not in anchors(where)):
                print(f"FAIL: {name} links to {target}: no such heading")
                failures += 1
    print(f"{links} links on {len(pages)} pages, {failures} broken")
    return 1 if failures or not links else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
