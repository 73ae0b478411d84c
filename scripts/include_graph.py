#!/usr/bin/env python3
"""The house drawn from its includes: which source includes which, and no circle in it.

Reads the #include lines of every C and C++ source of the tree outside tests/ (the library, the kit, the web layer,
the programs, the benchmarks and fuzz targets) and resolves each as the build's include paths do: a quoted name
first beside the including file, then, like an angle-bracket name, in the include roots that the build gives the
file's folder (ROOTS below). What resolves to no file of the tree is a system header, or for a quoted name a header
that the build makes (a sprite sheet's pixel map); anything else quoted that resolves nowhere is an error, so that
the table of roots cannot fall behind the build unnoticed.

Two graphs are checked. At file level a header and its source (x.h and x.c or x.cpp) are one unit, as they are one
part: the graph of units must have no circle. Folded into folders (each directory is a room: runtime/rtsim, the
public headers, apart from runtime/), the graph must have no circle either but through the runtime's faces, which
the subsystems that it starts and clocks include back (HUB_FACES below; CONTRIBUTING.md says why). A circle found
is printed, each step with an include that makes it, and the script exits 1.

Depends on git, to list the sources (a tree without git is walked instead, build folders left out), and on the
folders' include roots below, which follow the CMake lists.

usage: include_graph.py [--folders] [--units] [--top DIR]   (--folders, --units: print that graph as well)
"""
import argparse
import os
import re
import subprocess
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
SOURCE_SUFFIXES = ('.c', '.cpp', '.h')

# The include roots that the build gives each top folder's files, in the order the compiler searches them. The
# library is compiled with the source root and its public headers' root (runtime/); in the browser build the web
# layer's allegro.h comes first (web/include), which is kept here for every build, so that a circle of either build
# shows. The kit and the programs see the public include folders only.
LIBRARY = ['web/include', '.', 'runtime']
PUBLIC = ['runtime', 'kit']
ROOTS = {
    # The public headers are compiled as a program's are.
    'runtime/rtsim': PUBLIC,
    'kit/rtsim': PUBLIC,
    'runtime': LIBRARY,
    'graphics': LIBRARY,
    'input': LIBRARY,
    'sound': LIBRARY,
    'psg': LIBRARY,
    'base': LIBRARY,
    'web': ['web/include', '.'],
    'kit': ['kit', 'runtime'],
    'play': PUBLIC,
    'examples': PUBLIC,
    'demo': ['demo', 'runtime'],
    'sheet': [],
    'bench': ['.', 'runtime', 'demo'],
    'fuzz': ['.', 'runtime'],
}

# The runtime is the hub of the library: its start-up, its clock and its display start, drive and present the other
# subsystems (through their one small header each), and they in turn charge its clock, tell its session and reach
# the platform through its door. Those four headers of the runtime's are what a subsystem may include back; every
# other circle of folders is refused.
HUB_FACES = {'runtime/platform.h', 'runtime/runtime.h', 'runtime/runtime_private.h', 'runtime/session.h'}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SHEET = re.compile(r'rtsim_add_sheet\(\s*\S+\s+\S+\s+([A-Za-z0-9_]+)\s*\)')


def tracked_files():
    """Every file of the tree, relative to its top: git's list, or a walk where there is no git."""
    if os.path.isdir(os.path.join(TOP, '.git')) or os.path.isfile(os.path.join(TOP, '.git')):
        out = subprocess.run(['git', 'ls-files'], cwd=TOP, check=True, capture_output=True, text=True).stdout
        return [line for line in out.splitlines() if os.path.isfile(os.path.join(TOP, line))]
    found = []
    for folder, dirs, files in os.walk(TOP):
        dirs[:] = [d for d in dirs if not d.startswith(('.', 'build'))]
        found += [os.path.relpath(os.path.join(folder, f), TOP) for f in files]
    return found


def generated_headers(files):
    """The headers that the build makes: each sprite sheet's pixel map (rtsim_add_sheet's third argument)."""
    names = set()
    for path in files:
        if os.path.basename(path) == 'CMakeLists.txt' or path.endswith('.cmake'):
            with open(os.path.join(TOP, path), encoding='utf-8') as f:
                names.update(name + '.h' for name in SHEET.findall(f.read()))
    return names


def roots(path):
    """The include roots of `path`'s folder: those of the longest folder of ROOTS that holds it, or None."""
    parts = path.split('/')[:-1]
    while parts and '/'.join(parts) not in ROOTS:
        parts.pop()
    return ROOTS['/'.join(parts)] if parts else None


def resolve(path, quoted, name, sources):
    """The source of the tree that `path`'s include of `name` reaches, or None (a system or made header)."""
    places = ([os.path.dirname(path)] if quoted else []) + roots(path)
    for place in places:
        candidate = os.path.normpath(os.path.join(place, name))
        if candidate in sources:
            return candidate
        if os.path.isfile(os.path.join(TOP, candidate)):
            return None  # a file of the tree that is no source here (the tests' own)
    return None


def read_includes(sources, generated):
    """{source: [(included source, the line's name)]}, and the errors found."""
    graph, errors = {}, []
    for path in sorted(sources):
        with open(os.path.join(TOP, path), encoding='utf-8') as f:
            text = f.read()
        graph[path] = []
        if roots(path) is None:
            errors.append(f'{path}: no include roots known for its folder (add them to ROOTS in {__file__})')
            continue
        for bracket, name in INCLUDE.findall(text):
            quoted = bracket == '"'
            target = resolve(path, quoted, name, sources)
            if target:
                graph[path].append((target, name))
            elif quoted and os.path.basename(name) not in generated and not found_in_tree(path, name):
                errors.append(f'{path}: #include "{name}" resolves to no file')
    return graph, errors


def found_in_tree(path, name):
    places = [os.path.dirname(path)] + roots(path)
    return any(os.path.isfile(os.path.join(TOP, place, name)) for place in places)


def unit(path):
    """A header and its source are one unit: the path without its suffix."""
    return os.path.splitext(path)[0]


def folder(path):
    return os.path.dirname(path) or '.'


def back_to_hub(source, target):
    """Whether an include is a subsystem's of one of the runtime's faces (HUB_FACES)."""
    return target in HUB_FACES and folder(source) != folder(target)


def fold(graph, key, keep=lambda source, target: True):
    """The graph of `key`'s groups: {group: {group it includes: (file, the file it includes)}}, no self-edges, made
    of the includes that `keep` keeps."""
    folded = {}
    for source, targets in graph.items():
        edges = folded.setdefault(key(source), {})
        for target, _ in targets:
            if key(target) != key(source) and keep(source, target):
                edges.setdefault(key(target), (source, target))
    for edges in list(folded.values()):
        for target in edges:
            folded.setdefault(target, {})
    return folded


def circles(folded):
    """One shortest circle through each strongly connected group of more than one node (Tarjan's algorithm)."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(folded[node]):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    sys.setrecursionlimit(max(1000, 4 * len(folded)))
    for node in sorted(folded):
        if node not in index:
            visit(node)
    found = []
    for group in groups:
        start = min(group)
        # Breadth first from the start, within the group, back to it: the shortest circle through it.
        came_from, frontier = {start: None}, [start]
        while frontier and start not in [t for n in frontier for t in folded[n]]:
            following = []
            for node in frontier:
                for target in sorted(folded[node]):
                    if target in group and target not in came_from:
                        came_from[target] = node
                        following.append(target)
            frontier = following
        last = next(n for n in frontier if start in folded[n])
        path = [last]
        while came_from[path[-1]] is not None:
            path.append(came_from[path[-1]])
        path.reverse()
        found.append((path + [start], sorted(group)))
    return found


def show_circle(kind, circle, folded):
    path, group = circle
    print(f'include_graph: a circle of {kind}: {" -> ".join(path)}', file=sys.stderr)
    for a, b in zip(path, path[1:]):
        source, target = folded[a][b]
        print(f'  {a} -> {b}: {source} includes {target}', file=sys.stderr)
    if len(group) > len(path) - 1:
        print(f'  and every include among {", ".join(group)}:', file=sys.stderr)
        for a in group:
            for b in sorted(set(folded[a]) & set(group)):
                source, target = folded[a][b]
                print(f'    {a} -> {b}: {source} includes {target}', file=sys.stderr)


def show_graph(title, folded, faces=None):
    """Each node with what it includes; a folder that it includes only for the runtime's faces is starred."""
    print(f'{title}:')
    for node in sorted(folded):
        targets = set(folded[node]) | set((faces or {}).get(node, {}))
        shown = [t if t in folded[node] else t + '*' for t in sorted(targets)]
        print(f'  {node} -> {", ".join(shown) or "(nothing)"}')


def main():
    global TOP
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--top', default=TOP, help='the tree to read (by default the one this script is in)')
    parser.add_argument('--folders', action='store_true', help='print the graph folded into folders')
    parser.add_argument('--units', action='store_true', help='print the graph of units (a header and its source)')
    args = parser.parse_args()
    TOP = os.path.abspath(args.top)

    files = tracked_files()
    sources = {p for p in files if p.endswith(SOURCE_SUFFIXES) and not p.startswith('tests/')}
    graph, errors = read_includes(sources, generated_headers(files))
    units = fold(graph, unit)
    folders = fold(graph, folder, lambda source, target: not back_to_hub(source, target))
    if args.units:
        show_graph('units', units)
    if args.folders:
        show_graph('folders (* only for the runtime\'s faces, ' + ', '.join(sorted(HUB_FACES)) + ')', folders,
                   fold(graph, folder, back_to_hub))
    for error in errors:
        print(f'include_graph: {error}', file=sys.stderr)
    unit_circles, folder_circles = circles(units), circles(folders)
    for path in unit_circles:
        show_circle('files', path, units)
    for path in folder_circles:
        show_circle('folders', path, folders)
    if errors or unit_circles or folder_circles:
        return 1
    edges = sum(len(e) for e in folders.values())
    print(f'include_graph: {len(sources)} sources in {len(units)} units and {len(folders)} folders '
          f'({edges} includes between folders, besides those back to the runtime\'s faces), no circle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
