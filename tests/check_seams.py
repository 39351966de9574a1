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
3. State that lives for the whole run has one home: the program state
   (src/base/program_state.cpp) for the engine and the program, the framework's state
   (src/framework/ui/ui_state.cpp) for the views. No other file under src/ keeps mutable
   static storage: no variable at namespace scope, no static data member and no static or
   thread_local variable in a function, unless it is constant (constexpr, or const on the
   variable itself; a pointer to const is not) or named in STATIC_EXCEPTIONS with its reason.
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


# Mutable static storage allowed outside the homes of program-wide state: (file, variable)
# -> why. Keep this short; everything else belongs to the program state or is handed down.
STATIC_EXCEPTIONS = {
    # The homes themselves.
    ('src/base/program_state.cpp', 'state'): 'the program state',
    ('src/framework/ui/ui_state.cpp', 'state'): 'the framework\'s state',
    ('src/app/state/screen_state.cpp', 'state'): 'the state the program\'s screens share',
    ('src/framework/ui/program.h', 'application'): 'the running framework program, the root '
    'every view reaches the screen through',
    ('src/framework/ui/program.cpp', 'application'): 'its definition',
    # Justified: none of these is state a test could leak into the next.
    ('src/lists/node_pool.cpp', 'storage'): 'the node pool\'s allocator: its memory, made '
    'once and never destroyed so that nodes freed at exit still find it',
    ('src/lists/node_pool.cpp', 'pool'): 'the node pool\'s allocator (see storage)',
    ('src/catalog/entries.cpp', 'g_name_epoch'): 'a counter that only ever goes up: name '
    'indexes compare it, so it must never be reset or put back',
    ('src/framework/stream/object_stream.cpp', 'registry'): 'the type registry, filled by '
    'registrations at start-up and read after',
    ('src/framework/stream/object_stream.cpp', 'g_low_memory_probe'): 'the stream layer\'s '
    'test probe, below the program state; ScopedProgramState resets it',
    ('src/util/country_settings.cpp', 'CountrySettings'): 'the country record read from the '
    'host at start-up, below the program state',
    # Made once for the process.
    ('src/catalog/backup_set.cpp', 'once'): 'the engine\'s stored types are registered once '
    'per process (a std::once_flag)',
    # The terminal's restore on a fatal signal: a signal handler reaches only static storage,
    # and must find the bytes that give the terminal back and the descriptors to write them.
    ('src/framework/screen/terminal_backend.cpp', 'g_active'): 'read by the signal handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_restore'): 'read by the signal handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_restore_len'): 'read by the signal handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_out_fd'): 'read by the signal handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_in_fd'): 'read by the signal handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_saved_termios'): 'read by the signal '
    'handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_have_termios'): 'read by the signal handler',
    ('src/framework/screen/terminal_backend.cpp', 'g_old_actions'): 'the handlers the signal '
    'handler hands the signal on to',
    # The host layer is below the program state: what DOS keeps for the whole process (the
    # installed host, its critical-error handler, the last DOS error, the verify switch) is
    # the host's own; ScopedProgramState installs a test's host and puts the old one back.
    ('src/host/critical_error.cpp', 'handler'): 'the installed critical-error handler',
    ('src/host/critical_error.cpp', 'g_last_dos_error'): 'the process\'s last DOS error',
    ('src/host/critical_error.cpp', 'g_verify'): 'the process\'s verify switch',
    ('src/host/host.cpp', 'g_current'): 'the installed host',
    ('src/host/host.cpp', 'g_install_error'): 'why the real host could not be installed',
    ('src/host/host.cpp', 'host'): 'the real host, made once',
    ('src/host/posix_host.cpp', 'have_openat2'): 'a capability of the kernel, probed once',
}

STATIC_HOMES_NOTE = 'move it into the program state or hand it down as a service'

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


# --- rule 3: static storage -------------------------------------------------------------

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.']|)*)
  | (?P<word>[A-Za-z_]\w*)
  | (?P<punct>::|->|.)
""", re.VERBOSE | re.DOTALL)
PREPROCESSOR = re.compile(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.MULTILINE)
KEYWORDS = {'const', 'constexpr', 'constinit', 'static', 'thread_local', 'inline', 'extern',
            'mutable', 'volatile', 'unsigned', 'signed', 'struct', 'class', 'union', 'enum',
            'typename', 'auto', 'long', 'short', 'int', 'char', 'bool', 'float', 'double',
            'void', 'std'}
OPEN = {'(': ')', '[': ']', '<': '>', '{': '}'}


def tokens(text):
    """(text, line) of each token outside comments and preprocessor lines; a string or
    character literal becomes the one token '""'."""
    text = PREPROCESSOR.sub(lambda m: '\n' * m.group(0).count('\n'), text)
    line = 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup != 'delim' else 'raw'
        if kind not in ('ws', 'comment'):
            yield ('""' if kind in ('raw', 'string', 'char') else m.group(0)), line
        line += m.group(0).count('\n')


def without_attributes(toks):
    out, i = [], 0
    while i < len(toks):
        if toks[i] == '[' and i + 1 < len(toks) and toks[i + 1] == '[':
            depth = 0
            while i < len(toks):
                depth += {'[': 1, ']': -1}.get(toks[i], 0)
                i += 1
                if depth == 0:
                    break
            continue
        out.append(toks[i])
        i += 1
    return out


def top_level(toks):
    """Yields (index, token, depth) with the depth of (), [], <> and {} nesting."""
    depth = 0
    for i, t in enumerate(toks):
        if t in ')]>}':
            depth = max(depth - 1, 0)
        yield i, t, depth
        if t in '([<{':
            depth += 1


def split_top(toks, separators):
    parts, start = [], 0
    for i, t, depth in top_level(toks):
        if depth == 0 and t in separators:
            parts.append(toks[start:i])
            start = i + 1
    parts.append(toks[start:])
    return parts


def declarator_name(decl):
    for i in range(len(decl) - 2):
        if decl[i] == '(' and decl[i + 1] in ('*', '&'):
            j = i + 1
            while j < len(decl) and decl[j] in ('*', '&', 'const'):
                j += 1
            if j < len(decl) and re.match(r'[A-Za-z_]', decl[j]):
                return decl[j]
    words = [t for _, t, d in top_level(decl) if d == 0 and re.match(r'[A-Za-z_]\w*$', t)]
    words = [w for w in words if w not in KEYWORDS]
    return words[-1] if words else None


def is_function(decl):
    """True when the declaration before any initializer declares a function."""
    for i, t, depth in top_level(decl):
        if depth == 0 and t == '(':
            return not (i + 1 < len(decl) and decl[i + 1] in ('*', '&'))
        if depth == 0 and t == 'operator':
            return True
    return False


def is_constant(decl):
    """constexpr, or const on the variable itself (after its last '*' when a pointer)."""
    top = [(t, d) for _, t, d in top_level(decl)]
    if any(t == 'constexpr' for t, d in top):
        return True
    last_star = max((i for i, (t, d) in enumerate(top) if d == 0 and t == '*'), default=-1)
    return any(t == 'const' and d == 0 for t, d in top[last_star + 1:])


def variables(decl_toks):
    """The names of the declarators of a declaration and whether it is constant; None when
    the declaration declares no variable."""
    declarators = [split_top(d, {'='})[0] for d in split_top(decl_toks, {','})]
    first = declarators[0]
    if '{}' in first:
        first = first[:first.index('{}')]
    if not first or is_function(first):
        return None
    names = []
    for d in declarators:
        if '{}' in d:
            d = d[:d.index('{}')]
        name = declarator_name(d)
        if name:
            names.append(name)
    return (names, is_constant(first)) if names else None


def namespace_statement(toks, in_class):
    toks = without_attributes(toks)
    while len(toks) >= 2 and toks[0] in ('public', 'private', 'protected') and toks[1] == ':':
        toks = toks[2:]
    if toks and toks[0] == 'template':
        end = next((i for i, t, d in top_level(toks[1:]) if d == 0 and t == '>'), None)
        if end is None:
            return None
        toks = toks[end + 2:]
    if not toks or toks[0] in ('using', 'typedef', 'friend', 'static_assert', 'namespace',
                               'extern', 'template'):
        return None
    if toks[0] in ('class', 'struct', 'union', 'enum'):
        rest = [t for t in toks[1:] if t not in ('class', 'struct')]
        if len(rest) < 2 or not re.match(r'[A-Za-z_<*&]', rest[1]) or rest[1] == 'final':
            return None  # a forward declaration
    if in_class and 'static' not in toks and 'thread_local' not in toks:
        return None  # a member of each object
    return variables(toks)


def local_statement(toks, at_brace):
    toks = without_attributes(toks)
    at = next((i for i, t in enumerate(toks) if t in ('static', 'thread_local')), None)
    if at is None:
        return None
    decl = toks[at:]
    before = split_top(decl, {'='})[0]
    if at_brace and is_function(before):
        return None  # a member function of a class local to the function
    paren = next((i for i, t, d in top_level(before) if d == 0 and t == '('), None)
    if paren is not None and not (paren + 1 < len(before) and before[paren + 1] in '*&'):
        decl = before[:paren]  # direct initialization
    return variables(decl)


def static_storage(text):
    """(line, name, where) of each variable of static or thread storage duration that is
    not constant."""
    found = []
    stack = [('ns', None)]  # scope kind, the statement it interrupted
    head, line = [], 0
    reported = False

    def check(result, where):
        nonlocal reported
        if result and not result[1] and not reported:
            reported = True
            for name in result[0]:
                found.append((line, name, where))

    for tok, number in tokens(text):
        if not head:
            line = number
        kind = stack[-1][0]
        if tok == '{':
            if kind == 'init':
                stack.append(('init', None))
                continue
            if kind == 'func':
                before = len(found)
                check(local_statement(head, True), 'in a function')
                if len(found) > before or reported:
                    stack.append(('init', head))
                else:
                    stack.append(('func', None))
                    head, reported = [], False
                continue
            clean = without_attributes(head)
            while clean and clean[0] in ('public', 'private', 'protected', ':'):
                clean = clean[1:]
            if clean and clean[0] == 'template':
                end = next((i for i, t, d in top_level(clean[1:]) if d == 0 and t == '>'), None)
                clean = clean[end + 2:] if end is not None else []
            top = [(t, d) for _, t, d in top_level(clean)]
            has_paren = any(t == '(' and d == 0 for t, d in top)
            has_assign = any(t == '=' and d == 0 for t, d in top)
            if 'namespace' in clean or (clean[:1] == ['extern'] and clean[1:2] == ['""']):
                stack.append(('ns', None))
                head = []
            elif clean[:1] and clean[0] in ('class', 'struct', 'union') and not has_assign \
                    and not has_paren:
                stack.append(('class', None))
                head = []
            elif clean[:1] == ['enum']:
                stack.append(('init', head))
            elif has_assign or not has_paren:
                stack.append(('init', head))  # a braced initializer
            elif clean[-1:] and re.match(r'[A-Za-z_>]', clean[-1]) and \
                    any(t == ':' and d == 0 for t, d in top) and \
                    clean[-1] not in ('const', 'override', 'final', 'noexcept', 'mutable'):
                stack.append(('init', head))  # a member's braced initializer in a constructor
            else:
                stack.append(('func', None))
                head, reported = [], False
            continue
        if tok == '}':
            if len(stack) == 1:
                continue
            popped, saved = stack.pop()
            if popped == 'init' and saved is not None:
                head = saved + ['{}']
            elif popped == 'class':
                head = ['struct', '<anonymous>']
            elif popped != 'init':
                head, reported = [], False
            continue
        if kind == 'init':
            continue
        if tok == ';':
            if kind == 'func':
                check(local_statement(head, False), 'in a function')
            else:
                check(namespace_statement(head, kind == 'class'),
                      'a static member' if kind == 'class' else 'at namespace scope')
            head, reported = [], False
            continue
        head.append(tok)
    return found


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

    statics = 0
    used = set()
    for rel, path in sources(root, ('src',)):
        with open(path, errors='replace') as f:
            text = f.read()
        for number, name, where in static_storage(text):
            reason = STATIC_EXCEPTIONS.get((rel, name))
            if reason is None:
                problems.append(f'{rel}:{number}: mutable static storage {where}: {name} '
                                f'({STATIC_HOMES_NOTE})')
            else:
                statics += 1
                used.add((rel, name))
    for rel, name in sorted(set(STATIC_EXCEPTIONS) - used):
        print(f'note: the exception for {name} in {rel} matches nothing any more')

    for p in problems:
        print(p)
    print(f'seams: {len(program)} program numbers, {len(framework)} framework numbers, '
          f'{statics} allowed statics, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
