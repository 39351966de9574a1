#!/usr/bin/env python3
"""Two rules of the engine's seams, checked over the sources:

1. Every command and broadcast number of the program is written once, in
   src/base/commands.h (a second name there for the same number refers to the first by
   name). Elsewhere a command name is given the program's name (cm::kX), never a number;
   only the framework's own folders number the framework's commands, and those numbers
   must not meet the program's. No second name (cmX = cm::kX) is given to a program's
   command outside src/base/commands.h: the program spells each command one way.
2. Library code never ends the process: no exit, abort or quick_exit below src/ (the
   program's start-up returns its exit code to main). The one exception is the child a
   host command forks, which ends with _exit when its program cannot be started.
"""
import os
import re
import sys

LITERAL = r'(0[xX][0-9a-fA-F]+|\d+)'
BASE_DEFINITION = re.compile(r'\bconstexpr\s+uint16_t\s+(k\w+)\s*=\s*' + LITERAL + r'\s*;')
ALIAS_DEFINITION = re.compile(r'\b(cm[A-Z]\w*)\s*=\s*(?:qv::)?cm::(k\w+)\b')
COMMAND_DEFINITION = re.compile(r'\b((?:cm|kCm)[A-Z]\w*)\s*=\s*' + LITERAL + r'\b')
PROCESS_END = re.compile(r'(?<![\w:])(?:std::|::)?(exit|_Exit|quick_exit|abort|_exit)\s*\(')
# (file, text of the line) pairs that may end the process.
ALLOWED_ENDS = {('src/host/posix_host.cpp', '_exit(127);')}


def code_lines(path):
    """The lines of a file without their // comments, numbered from 1."""
    with open(path, errors='replace') as f:
        for number, line in enumerate(f, 1):
            yield number, line.split('//', 1)[0]


def sources(root, bases):
    for base in bases:
        for dirpath, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if name.endswith(('.h', '.cpp')):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root), path


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    problems = []
    base_file = 'src/base/commands.h'

    program = {}  # number -> name, from base/commands.h
    for number, line in code_lines(os.path.join(root, base_file)):
        for name, value in BASE_DEFINITION.findall(line):
            n = int(value, 0)
            if n in program:
                problems.append(f'{base_file}:{number}: {name} = {n} repeats {program[n]}')
            else:
                program[n] = name
    if not program:
        problems.append(f'{base_file}: no command numbers found')

    framework = {}
    for rel, path in sources(root, ('src', 'tools', 'tests')):
        if rel == base_file:
            continue
        in_framework = rel.startswith('src/framework/')
        for number, line in code_lines(path):
            for name, command in ALIAS_DEFINITION.findall(line):
                problems.append(f'{rel}:{number}: {name} = cm::{command}: a second name for a '
                                f'command; write cm::{command}')
            if rel.startswith('tests/'):
                continue
            for name, value in COMMAND_DEFINITION.findall(line):
                n = int(value, 0)
                if in_framework:
                    framework[n] = (name, f'{rel}:{number}')
                else:
                    problems.append(f'{rel}:{number}: {name} = {value}: the program\'s numbers '
                                    f'are defined in {base_file} only')
            if rel.startswith('src/') and rel != 'src/main.cpp':
                if PROCESS_END.search(line) and (rel, line.strip()) not in ALLOWED_ENDS:
                    problems.append(f'{rel}:{number}: library code ends the process: '
                                    f'{line.strip()}')
    for n, (name, where) in sorted(framework.items()):
        if n in program:
            problems.append(f'{where}: the framework\'s {name} = {n} is the program\'s '
                            f'{program[n]} too')

    for p in problems:
        print(p)
    print(f'seams: {len(program)} program numbers, {len(framework)} framework numbers, '
          f'{len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
