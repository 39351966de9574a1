#!/usr/bin/env python3
"""The layer rule: every include edge between folders of the program is one that the table
of allowed edges (tests/layers.txt) names, and the table has no circle.

Checks every .h and .cpp below src/ and tools/, headers included. A file's folder is its
directory below src/ ("catalog", "format", "." for src/main.cpp) or below the root
for the tools ("tools/qvtool"). A quoted include names a file by its path from src/ (or
from the root for "tools/..."); an include without a folder is one of the file's own.
Only the screen's own folder may include ncurses.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(path):
    allowed = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if ':' not in line:
                sys.exit(f'{path}:{number}: expected "folder: allowed folders"')
            folder, rest = line.split(':', 1)
            allowed[folder.strip()] = set(rest.split())
    return allowed


def circle(allowed):
    """A circle of the table as a list of folders, or None."""
    state = {}

    def visit(folder, path):
        state[folder] = 'open'
        for to in sorted(allowed.get(folder, ())):
            if state.get(to) == 'open':
                return path[path.index(to):] + [to] if to in path else path + [to]
            if to not in state:
                found = visit(to, path + [to])
                if found:
                    return found
        state[folder] = 'done'
        return None

    for folder in sorted(allowed):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    table = os.path.join(root, 'tests', 'layers.txt')
    allowed = read_table(table)
    problems = []
    for folder, targets in allowed.items():
        for to in targets:
            if to not in allowed:
                problems.append(f'{table}: {folder} may include {to}, which has no line')
    found = circle(allowed)
    if found:
        problems.append(f'{table}: the allowed edges make a circle: {" -> ".join(found)}')

    files = 0
    for base in ('src', 'tools'):
        for dirpath, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(dirpath, name)
                rel_dir = os.path.relpath(dirpath, os.path.join(root, 'src'))
                folder = rel_dir if base == 'src' else os.path.relpath(dirpath, root)
                files += 1
                if folder not in allowed:
                    problems.append(f'{path}: folder {folder} has no line in the table')
                    continue
                with open(path, errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        if kind == '<':
                            if 'ncurses' in target and folder != 'framework/screen':
                                problems.append(f'{path}:{number}: {folder} includes <{target}>')
                            continue
                        if '/' not in target:
                            continue  # one of the folder's own files
                        to = os.path.dirname(target)
                        if to == folder or to in allowed[folder]:
                            continue
                        problems.append(
                            f'{path}:{number}: {folder} may not include {target} ({to})')
    for p in problems:
        print(p)
    print(f'layer rule: {files} files, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
