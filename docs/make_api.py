#!/usr/bin/env python3
"""Writes docs/api.md, the reference page, from the public headers.

runtime/rtsim/rtsim.h gives the functions: each is a comment that begins
with its name and a colon, right above its declaration, under a section
line "/* ---- Title ---- */". runtime/rtsim/rtsim_main.h gives the section on
the file with main: its top comment. runtime/rtsim/rtsim_constants.h gives
the named numbers: each comment with the code below it, the key matrix as a
table. The key table also goes into docs/porting.md, between its two
key-table markers. kit/rtsim/rtsim_kit.h gives the kit's part of the page,
made as rtsim.h's is, its named numbers (enums) in its sections.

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
KIT_HEADER = os.path.join(TOP, "kit", "rtsim", "rtsim_kit.h")
API = os.path.join(TOP, "docs", "api.md")
PORTING = os.path.join(TOP, "docs", "porting.md")
KEYS_BEGIN = "<!-- key table: made by docs/make_api.py from runtime/rtsim/rtsim_constants.h -->"
KEYS_END = "<!-- end of the key table -->"

SECTION = re.compile(r"/\* -{3,} (.+?) -*(?: \*/)?$")
NAME = re.compile(r"\b(?:rt_|rtSim_|ay_|psg_|rtk_|RT_|AY_|PSG_|RTK_)[\w*]*(?:\((?:[^()]|\([^()]*\))*\))?")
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

def functions(path):
    """The top comment, and the sections with their entries: (name, comment
    lines, code) for each function, type and data; (None, comment lines,
    code) for each enum of named numbers."""
    pieces = comments_and_code(path)
    intro = comment_lines(pieces[0][1])
    sections, current = [], None
    i = 1

    def enum_from(first):
        """The enum that starts at pieces[first], and where it ends."""
        code, k = [], first
        while k < len(pieces):
            code.append(pieces[k][1])
            k += 1
            if code[-1].rstrip().endswith("};"):
                break
        return "\n".join(code), k

    while i < len(pieces):
        kind, text = pieces[i]
        i += 1
        if kind == "code" and text.startswith("enum") and current is not None:
            code, i = enum_from(i - 1)
            current[1].append((None, [], code))
            continue
        if kind != "comment":
            continue
        heading = SECTION.match(text.strip().split("\n")[0])
        if heading:
            current = (heading.group(1), [], comment_lines(text)[1:])
            sections.append(current)
            continue
        lines = comment_lines(text)
        if current is None:
            current = ("Types", [], [])
            sections.append(current)
        if i < len(pieces) and pieces[i][0] == "code" and pieces[i][1].startswith("enum"):
            code, i = enum_from(i)
            current[1].append((None, lines, code))
            continue
        decl = []
        while i < len(pieces) and pieces[i][0] == "code":
            decl.append(pieces[i][1])
            i += 1
            # A struct's members are inside it; data declared one after
            # another goes together.
            text = "\n".join(decl)
            if (decl[-1].rstrip().endswith(";") and text.count("{") == text.count("}") and not (
                    decl[-1].startswith("extern") and i < len(pieces) and pieces[i][1].startswith("extern"))):
                break
        if not decl or decl[0].startswith("#"):
            continue
        m = re.match(r"(\w+): ?(.*)", lines[0])
        if m:
            name, lines = m.group(1), [m.group(2)] + lines[1:]
        elif decl[0].startswith("extern"):  # data: each name it declares
            name = ", ".join(re.findall(r"(\w+);", "\n".join(decl)))
        else:  # a type: the name it declares
            name = re.findall(r"(\w+);", decl[-1])[0]
        current[1].append((name, lines, "\n".join(decl)))
    require_reference(path, pieces, sections)
    return intro, sections


def require_reference(path, pieces, sections):
    """Stops unless every function of the header has its reference comment,
    and each comment says what its function charges."""
    code = "\n".join(text for kind, text in pieces if kind == "code" and not text.startswith("#"))
    declared = re.findall(r"^[A-Za-z][\w \*]*?\b(\w+)\s*\(", code, re.M)
    documented = {name: " ".join(lines) for _, entries, _ in sections for name, lines, _ in entries if name}
    faults = ["%s has no comment of the form '/* %s: ... */' right above it" % (n, n)
              for n in declared if n not in documented]
    faults += ["the comment of %s does not say 'Cycles: ...'" % n
               for n in declared if n in documented and not sentence_after("Cycles", documented[n])]
    if faults:
        sys.exit(os.path.relpath(path, TOP) + ": " + "; ".join(faults))


def main_file():
    """The section on the file with main, from rtsim_main.h's top comment
    (its first line, the header's title, left out)."""
    lines = comment_lines(comments_and_code(MAIN_HEADER)[0][1])
    return ["## The file with main", "", prose(lines[1:]), ""]


def glance(sections):
    """The table of every function: what it does and what it charges."""
    out = ["| Function | Does | Cycles charged |", "|---|---|---|"]
    for title, entries, _ in sections:
        for name, lines, decl in entries:
            if not name or "(" not in decl:
                continue
            text = " ".join(l.strip() for l in lines)
            does = first_sentence(text)
            out.append("| [`%s`](#%s) | %s | %s |" % (
                name, name.lower(), cell(code_names(does[:1].upper() + does[1:])),
                cell(code_names(sentence_after("Cycles", text)))))
    return out


def entries_pages(sections, level):
    """Each section and its entries, under headings of the given level."""
    out = []
    for title, entries, about in sections:
        out += ["#" * level + " " + title, ""]
        if about:
            out += [prose(about), ""]
        for name, lines, decl in entries:
            if name is None:  # named numbers
                if lines:
                    out += [prose(lines), ""]
                out += render_code(decl, Values())[0] + [""]
                continue
            text = prose(lines)
            out += ["#" * (level + 1) + " " + name, "", "```c", decl, "```", "", text[:1].upper() + text[1:], ""]
    return out


def function_pages(intro, sections):
    out = ["# rtsim API reference", "",
           "Made by `docs/make_api.py` from the public headers `rtsim/rtsim.h`, `rtsim/rtsim_main.h` and "
           "`rtsim/rtsim_constants.h` (in `runtime/`), and the kit's `rtsim/rtsim_kit.h` (in `kit/`), whose "
           "comments say the same; a test fails when this page and the headers differ. The kit's part is "
           "[at the end](#the-kit-rtsimrtsim_kith).", "",
           prose(intro), ""] + main_file() + ["## At a glance", ""] + glance(sections) + [""]
    return out + entries_pages(sections, 2)


def kit_pages():
    intro, sections = functions(KIT_HEADER)
    return (["## The kit: `rtsim/rtsim_kit.h`", "", prose(intro[1:]), "", "### The kit at a glance", ""]
            + glance(sections) + [""] + entries_pages(sections, 3))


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
        if isinstance(v, float) and v.is_integer() and "." not in expr:
            v = int(v)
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
    intro, sections = functions(HEADER)
    constants, keys = constant_pages()
    api = "\n".join(function_pages(intro, sections) + constants + kit_pages()).rstrip() + "\n"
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
