#!/usr/bin/env python3
"""Writes docs/api.md, the reference page, from the public headers.

runtime/rtsim/rtsim.h gives the functions: each is a comment that begins
with its name and a colon, right above its declaration, under a section
line "/* ---- Title ---- */". runtime/rtsim/rtsim_main.h gives the section on
the file with main: its top comment. runtime/rtsim/rtsim_constants.h gives
the named numbers: each comment with the code below it, the key matrix as a
table. The key table also goes into docs/porting.md, between its two
key-table markers.

With --check nothing is written: the status is 1, with a diff, when a page
differs from what the headers make of it (a header changed without the
pages being made again).

usage: make_api.py [--check]
"""

import difflib
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(TOP, "runtime", "rtsim", "rtsim.h")
MAIN_HEADER = os.path.join(TOP, "runtime", "rtsim", "rtsim_main.h")
CONSTANTS = os.path.join(TOP, "runtime", "rtsim", "rtsim_constants.h")
API = os.path.join(TOP, "docs", "api.md")
PORTING = os.path.join(TOP, "docs", "porting.md")
KEYS_BEGIN = "<!-- key table: made by docs/make_api.py from runtime/rtsim/rtsim_constants.h -->"
KEYS_END = "<!-- end of the key table -->"

SECTION = re.compile(r"/\* -{3,} (.+?) -*(?: \*/)?$")
NAME = re.compile(r"\b(?:rt_|rtSim_|ay_|psg_|RT_|AY_)[\w*]*(?:\((?:[^()]|\([^()]*\))*\))?")
ITEM = re.compile(r"^( {2,})(\S.*?) {2,}(\S.*)$")
CAST = re.compile(r"\((?:u?int\d+_t|int)\)")

# The keys whose constant does not say which key it is.
KEY_LABELS = {
    "MINUS": "-", "EQUALS": "=", "OPENBRACE": "[", "CLOSEBRACE": "]", "COLON": ";",
    "QUOTE": "'", "TILDE": "~ (left of 1)", "BACKSLASH": "backslash", "COMMA": ",", "STOP": ".",
    "SLASH": "/", "LSHIFT": "left Shift", "RSHIFT": "right Shift", "ALT": "left Alt",
    "ALTGR": "AltGr", "LCONTROL": "left Ctrl", "RCONTROL": "right Ctrl",
}


def code_names(text):
    """Text with the library's names and the comment's `words` as code."""
    parts = re.split(r"(`[^`]*`)", text)
    for i in range(0, len(parts), 2):
        parts[i] = NAME.sub(lambda m: "`%s`" % m.group(0), parts[i])
    return "".join(parts)


def cell(text):
    return text.replace("|", "\\|")


def comment_lines(block):
    """The lines of a /* ... */ block without the comment marks, keeping
    the indentation that follows the leading ' * '."""
    lines = block.split("\n")
    lines[0] = re.sub(r"^\s*/\*\s?", "", lines[0])
    out = []
    for line in lines:
        line = re.sub(r"\s*\*/\s*$", "", line)
        line = re.sub(r"^\s*\* ?", "", line) if line.lstrip().startswith("*") else line
        out.append(line.rstrip())
    while out and not out[-1]:
        out.pop()
    while out and not out[0]:
        out.pop(0)
    return out


def prose(lines):
    """Markdown for comment lines: paragraphs, a list for indented
    'name  text' lines (longer indents continue an item), code for other
    indented lines."""
    blocks, para, items, code = [], [], [], []
    item_indent = None

    def flush():
        nonlocal item_indent
        if para:
            blocks.append(code_names(" ".join(para)))
            para.clear()
        if items:
            blocks.append("\n".join("- `%s`: %s" % (name, code_names(" ".join(text))) for name, text in items))
            items.clear()
            item_indent = None
        while code and not code[-1]:
            code.pop()
        if code:
            blocks.append("```c\n%s\n```" % "\n".join(code))
            code.clear()

    for line in lines:
        indent = len(line) - len(line.lstrip())
        item = ITEM.match(line)
        if not line.strip() and code:
            code.append("")  # a blank line inside code; trailing ones are dropped
        elif not line.strip():
            flush()
        elif items and indent > item_indent:
            items[-1][1].append(line.strip())
        elif item and not code and (item_indent is None or indent == item_indent):
            if para:
                flush()
            item_indent = indent
            items.append((item.group(2), [item.group(3)]))
        elif indent >= 2:
            if para or items:
                flush()
            code.append(line[2:])
        else:
            if items or code:
                flush()
            para.append(line.strip())
    flush()
    return "\n\n".join(blocks)


def comments_and_code(path):
    """The header as a list of ('comment', text) and ('code', line) pieces."""
    text = open(path).read()
    pieces = []
    for m in re.finditer(r"/\*.*?\*/[ \t]*\n?|[^\n]*\n?", text, re.S):
        chunk = m.group(0)
        if chunk.startswith("/*"):
            pieces.append(("comment", chunk.rstrip()))
        elif chunk.strip():
            pieces.append(("code", chunk.rstrip("\n")))
        elif chunk:
            pieces.append(("blank", ""))
    return pieces


def first_sentence(text):
    m = re.match(r"(.*?\.)(?:\s|$)", text, re.S)
    return (m.group(1) if m else text).strip()


def sentence_after(label, text):
    m = re.search(r"\b%s: (.*?\.)(?=\s|$)" % label, text, re.S)
    return m.group(1).strip() if m else ""


# ---- Functions ---------------------------------------------------------------

def functions():
    """The top comment, and the sections with their functions and types."""
    pieces = comments_and_code(HEADER)
    intro = comment_lines(pieces[0][1])
    sections, current = [], None
    i = 1
    while i < len(pieces):
        kind, text = pieces[i]
        i += 1
        if kind != "comment":
            continue
        heading = SECTION.match(text.strip().split("\n")[0])
        if heading:
            current = (heading.group(1), [], comment_lines(text)[1:])
            sections.append(current)
            continue
        lines = comment_lines(text)
        decl = []
        while i < len(pieces) and pieces[i][0] == "code":
            decl.append(pieces[i][1])
            i += 1
            if decl[-1].rstrip().endswith(";"):
                break
        if not decl or decl[0].startswith("#"):
            continue
        m = re.match(r"(\w+): ?(.*)", lines[0])
        if m:
            name, lines = m.group(1), [m.group(2)] + lines[1:]
        else:  # a type: the name it declares
            name = re.findall(r"(\w+);", decl[-1])[0]
        if current is None:
            current = ("Types", [], [])
            sections.append(current)
        current[1].append((name, lines, "\n".join(decl)))
    require_reference(pieces, sections)
    return intro, sections


def require_reference(pieces, sections):
    """Stops unless every function of the header has its reference comment,
    and each comment says what its function charges."""
    code = "\n".join(text for kind, text in pieces if kind == "code" and not text.startswith("#"))
    declared = re.findall(r"^[A-Za-z][\w \*]*?\b(\w+)\s*\(", code, re.M)
    documented = {name: " ".join(lines) for _, entries, _ in sections for name, lines, _ in entries}
    faults = ["%s has no comment of the form '/* %s: ... */' right above it" % (n, n)
              for n in declared if n not in documented]
    faults += ["the comment of %s does not say 'Cycles: ...'" % n
               for n in declared if n in documented and not sentence_after("Cycles", documented[n])]
    if faults:
        sys.exit("runtime/rtsim/rtsim.h: " + "; ".join(faults))


def main_file():
    """The section on the file with main, from rtsim_main.h's top comment
    (its first line, the header's title, left out)."""
    lines = comment_lines(comments_and_code(MAIN_HEADER)[0][1])
    return ["## The file with main", "", prose(lines[1:]), ""]


def function_pages(intro, sections):
    out = ["# rtsim API reference", "",
           "Made by `docs/make_api.py` from the public headers `rtsim/rtsim.h`, `rtsim/rtsim_main.h` and "
           "`rtsim/rtsim_constants.h` (in `runtime/`), whose comments say the same; a test fails when this page "
           "and the headers differ.", "",
           prose(intro), ""] + main_file() + [
           "## At a glance", "",
           "| Function | Does | Cycles charged |", "|---|---|---|"]
    for title, entries, _ in sections:
        for name, lines, decl in entries:
            if "(" not in decl:
                continue
            text = " ".join(l.strip() for l in lines)
            does = first_sentence(text)
            out.append("| [`%s`](#%s) | %s | %s |" % (
                name, name.lower(), cell(code_names(does[:1].upper() + does[1:])),
                cell(code_names(sentence_after("Cycles", text)))))
    out.append("")
    for title, entries, about in sections:
        out += ["## " + title, ""]
        if about:
            out += [prose(about), ""]
        for name, lines, decl in entries:
            text = prose(lines)
            out += ["### " + name, "", "```c", decl, "```", "", text[:1].upper() + text[1:], ""]
    return out


# ---- Constants ---------------------------------------------------------------

class Values:
    """Works out the numbers that the constants header defines."""

    def __init__(self):
        self.names, self.macros = {}, {}

    def expand(self, expr):
        for _ in range(10):
            before = expr
            for name, (params, body) in self.macros.items():
                expr = re.sub(r"\b%s\s*\(([^()]*)\)" % name,
                              lambda m: self._apply(params, body, m.group(1)), expr)
            if expr == before:
                break
        return expr

    @staticmethod
    def _apply(params, body, args):
        values = [a.strip() for a in args.split(",")]
        for p, v in zip(params, values):
            body = re.sub(r"\b%s\b" % p, "(%s)" % v, body)
        return "(%s)" % body

    def value(self, expr):
        text = CAST.sub("", self.expand(expr))
        text = re.sub(r"\b[A-Za-z_]\w*\b", lambda m: str(self.names.get(m.group(0), m.group(0))), text)
        try:
            return eval(text, {"__builtins__": {}})
        except Exception:
            return None

    def shown(self, expr):
        """The value as the page shows it: a literal as written, else worked out."""
        expr = expr.strip()
        if re.fullmatch(r"-?(?:0x[0-9A-Fa-f]+|\d+(?:\.\d+)?)", expr):
            return expr
        v = self.value(expr)
        if v is None:
            return "`%s`" % expr
        if isinstance(v, int) and re.search(r"<<|\||&|0x", self.expand(expr)):
            return "0x%02X" % v
        return str(v)


def enum_entries(code):
    """(name, value expression or None, note) for each entry of an enum; a
    comment at the end of a line belongs to the line's last entry."""
    body = code[code.index("{") + 1:code.rindex("}")]
    entries = []
    for line in body.split("\n"):
        m = re.match(r"(.*?)\s*(?:/\*\s*(.*?)\s*\*/)?\s*$", line)
        line_entries = []
        for entry in m.group(1).split(","):
            if entry.strip():
                name, _, expr = entry.partition("=")
                line_entries.append([name.strip(), expr.strip() or None, ""])
        if line_entries and m.group(2):
            line_entries[-1][2] = m.group(2)
        entries += [tuple(e) for e in line_entries]
    return entries


def key_matrix(code):
    keys = re.findall(r"KEY\((\w+), (\d+), (\d+)\)", code)
    rows = {}
    for name, row, bit in keys:
        rows.setdefault(int(row), {})[int(bit)] = name
    return rows


def key_table(rows):
    out = ["| Row | " + " | ".join("Bit %d (0x%02X)" % (b, 1 << b) for b in range(7, 0, -1)) + " |",
           "|---|" + "---|" * 7]
    for row in sorted(rows):
        cells = []
        for bit in range(7, 0, -1):
            name = rows[row].get(bit)
            if name is None:
                cells.append("")
            else:
                label = KEY_LABELS.get(name)
                cells.append("`RT_KEY_%s`%s" % (name, " " + cell(label) if label else ""))
        out.append("| %d | %s |" % (row, " | ".join(cells)))
    row, bit = next((r, b) for r in sorted(rows) for b in rows[r] if rows[r][b] == "SPACE")
    out += ["", "A key's constant is its row times 256 plus its bit's mask: `RT_KEY_SPACE` is 0x%03X "
            "(row %d, bit %d). Bit 0 of every row and the empty places above always read 1." % (row << 8 | 1 << bit, row, bit)]
    return out


def constant_groups(pieces):
    """(comment lines, code) for each comment of the constants header with
    the code right under it, and for code that stands without one."""
    groups, comment, code = [], None, []

    def close():
        nonlocal comment, code
        if comment is not None or code:
            groups.append((comment or [], "\n".join(code)))
        comment, code = None, []

    for kind, text in pieces:
        if code_continues(code):
            code.append(text)
        elif kind == "comment":
            close()
            comment = comment_lines(text)
        elif kind == "code":
            code.append(text)
        else:
            close()
    close()
    return groups


def constant_pages():
    pieces = comments_and_code(CONSTANTS)
    values = Values()
    intro = comment_lines(pieces[0][1])
    out = ["## Named constants", "",
           "`rtsim.h` includes `rtsim_constants.h`, which names the machine's numbers.", "",
           prose(intro), ""]
    keys = None
    for comment, code in constant_groups(pieces[1:]):
        heading = SECTION.match("/* " + comment[0]) if comment else None
        if heading:
            out += ["### " + heading.group(1), ""]
            comment = comment[1:]
        rendered, matrix = render_code(code, values)
        keys = matrix or keys
        if comment:
            out += [prose(comment), ""]
        if rendered:
            out += rendered + [""]
    return out, keys


def code_continues(code):
    """Whether the code so far stops inside an enum or a continued line."""
    text = "\n".join(code)
    return text.count("{") > text.count("}") or text.rstrip().endswith("\\")


def render_code(code, values):
    """Markdown for one piece of the constants header, and the key matrix
    when it is the piece that defines it."""
    code = re.sub(r"\\\n", " ", code)  # continued lines
    rows, macros, matrix = [], [], None
    for stmt in re.findall(r"enum\s*\{.*?\};|#[^\n]*", code, re.S):
        if stmt.startswith("enum"):
            if "RT_KEY_MATRIX(" in stmt:
                continue
            following = 0  # an entry without a value is the one before it plus 1
            for name, expr, note in enum_entries(stmt):
                values.names[name] = following = values.value(expr) if expr else following
                rows.append((name, values.shown(expr) if expr else str(following), note))
                following += 1
        else:
            m = re.match(r"#define (\w+)(\(([^)]*)\))? ?(.*)", stmt)
            if not m or m.group(1).endswith("_H") or m.group(1).endswith("_"):
                continue
            name, params, body = m.group(1), m.group(3), m.group(4).strip()
            if name == "RT_KEY_MATRIX":
                matrix = key_matrix(body)
                continue
            if params is not None:
                values.macros[name] = ([p.strip() for p in params.split(",")], body)
                macros.append("#define %s(%s) %s" % (name, params, re.sub(r"\s+", " ", body)))
            else:
                values.names[name] = values.value(body)
                rows.append((name, values.shown(body), ""))
    out = []
    # A note that only repeats the value says nothing.
    rows = [(n, v, "" if note == v else note) for n, v, note in rows]
    if any(note for _, _, note in rows):
        out += ["| Name | Value | Meaning |", "|---|---|---|"]
        out += ["| `%s` | %s | %s |" % (n, cell(v), cell(code_names(note))) for n, v, note in rows]
    elif rows:
        out += ["| Name | Value |", "|---|---|"]
        out += ["| `%s` | %s |" % (n, cell(v)) for n, v, _ in rows]
    if macros:
        if out:
            out.append("")
        out += ["```c"] + macros + ["```"]
    if matrix:
        out += key_table(matrix)
    return out, matrix


# ---- The pages -----------------------------------------------------------------

def pages():
    intro, sections = functions()
    constants, keys = constant_pages()
    api = "\n".join(function_pages(intro, sections) + constants).rstrip() + "\n"
    api = re.sub(r"\n{3,}", "\n\n", api)
    porting = open(PORTING).read() if os.path.exists(PORTING) else None
    if porting is not None:
        start, end = porting.find(KEYS_BEGIN), porting.find(KEYS_END)
        if start < 0 or end < start:
            sys.exit("docs/porting.md has no key-table markers")
        porting = porting[:start + len(KEYS_BEGIN)] + "\n" + "\n".join(key_table(keys)) + "\n" + porting[end:]
    return {API: api, PORTING: porting}


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        sys.exit(__doc__.strip().splitlines()[-1])
    differ = False
    for path, want in pages().items():
        if want is None:
            continue
        have = open(path).read() if os.path.exists(path) else ""
        if have == want:
            continue
        rel = os.path.relpath(path, TOP)
        if check:
            differ = True
            sys.stdout.writelines(difflib.unified_diff(have.splitlines(True), want.splitlines(True),
                                                       rel + " (as it is)", rel + " (as the headers make it)"))
        else:
            with open(path, "w") as f:
                f.write(want)
            print("wrote " + rel)
    if differ:
        print("FAIL: the pages differ from the headers: run docs/make_api.py and commit the result")
        return 1
    if check:
        print("ok: docs/api.md and the key table of docs/porting.md match the headers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
