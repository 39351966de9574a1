#!/usr/bin/env python3
"""tree_compare.py over trees made in a temporary folder: a copy with one difference of
each kind, each found with its line, and the options that choose what is compared."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tree_compare.py")
# 2001-09-09 01:46:40.123456789 UTC: an odd nanosecond count, an even second.
T = 1_000_000_000_123_456_789


def make_tree(root):
    """A file, a file in a folder, an empty folder, a link and a pipe."""
    os.makedirs(os.path.join(root, "sub"))
    os.makedirs(os.path.join(root, "empty"))
    with open(os.path.join(root, "a.txt"), "wb") as f:
        f.write(b"hello")
    with open(os.path.join(root, "sub", "b.bin"), "wb") as f:
        f.write(bytes(range(256)) * 64)
    os.symlink("a.txt", os.path.join(root, "link"))
    os.mkfifo(os.path.join(root, "pipe"))
    os.chmod(os.path.join(root, "a.txt"), 0o644)


def stamp(root):
    """The same time on every entry, deepest first (a change below a folder moves its time)."""
    for dirpath, dirnames, filenames in os.walk(root, topdown=False):
        for name in dirnames + filenames:
            os.utime(os.path.join(dirpath, name), ns=(T, T), follow_symlinks=False)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def replace_by_folder(path):
    os.remove(path)
    os.mkdir(path)


def relink(path, to):
    os.remove(path)
    os.symlink(to, path)


def run(*args):
    done = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


class TreeCompare(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.dir.name, "src")
        self.dst = os.path.join(self.dir.name, "dst")
        for root in (self.src, self.dst):
            make_tree(root)

    def tearDown(self):
        self.dir.cleanup()

    def p(self, rel):
        return os.path.join(self.dst, rel)

    def compare(self, change, *options, after_stamp=False):
        """CHANGE made to the target tree (before or after the times are set), then compared."""
        if not after_stamp:
            change()
        stamp(self.src)
        stamp(self.dst)
        if after_stamp:
            change()
        return run(self.src, self.dst, *options)

    def test_same_trees_are_the_same(self):
        self.assertEqual(self.compare(lambda: None), (0, []))

    def test_each_difference_is_one_line(self):
        cases = [
            ("bytes", lambda: write(self.p("a.txt"), b"HELLO"), "a.txt: bytes: 5 bytes, other bytes"),
            ("size", lambda: write(self.p("a.txt"), b"hello!"), "a.txt: bytes: 5 bytes, 6 bytes"),
            ("kind", lambda: replace_by_folder(self.p("a.txt")), "a.txt: kind: file, directory"),
            ("mode", lambda: os.chmod(self.p("a.txt"), 0o4755), "a.txt: mode: 0644, 4755"),
            ("target", lambda: relink(self.p("link"), "sub/b.bin"), "link: target: a.txt, sub/b.bin"),
            ("empty folder", lambda: os.rmdir(self.p("empty")), "empty: missing: directory, nothing"),
            ("missing file", lambda: os.remove(self.p("sub/b.bin")), "sub/b.bin: missing: file, nothing"),
            ("extra", lambda: write(self.p("sub/new"), b""), "sub/new: extra: nothing, file"),
        ]
        if os.geteuid() == 0:
            cases += [
                ("owner", lambda: os.chown(self.p("a.txt"), 65534, -1), "a.txt: owner: 0, 65534"),
                ("group", lambda: os.chown(self.p("sub"), -1, 65534), "sub: group: 0, 65534"),
            ]
        for name, change, line in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.assertEqual(self.compare(change), (1, [line]))

    def test_a_time_differs_by_a_nanosecond(self):
        code, lines = self.compare(
            lambda: os.utime(self.p("pipe"), ns=(T, T + 1), follow_symlinks=False), after_stamp=True)
        self.assertEqual((code, lines), (1, ["pipe: mtime: 1000000000.123456789, 1000000000.123456790"]))

    def test_options_choose_what_is_compared(self):
        def changes():
            os.chmod(self.p("a.txt"), 0o600)
            os.rmdir(self.p("empty"))
            relink(self.p("link"), "elsewhere")
            write(self.p("sub/b.bin"), b"other")
        all_lines = [
            "a.txt: mode: 0644, 0600",
            "empty: missing: directory, nothing",
            "link: target: a.txt, elsewhere",
            "sub/b.bin: bytes: 16384 bytes, 5 bytes",
        ]
        cases = [
            ((), 1, all_lines),
            (("--ignore", "mode,target"), 1, [all_lines[1], all_lines[3]]),
            (("--only", "kind,bytes"), 1, [all_lines[1], all_lines[3]]),
            (("--files-only",), 1, [all_lines[0], all_lines[3]]),
            (("--files-only", "--mode-bits", "100"), 1, [all_lines[3]]),
            (("--files-only", "--only", "mode"), 1, ["a.txt: mode: 0644, 0600"]),
            (("--files-only", "--only", "mtime,owner,group,extra"), 0, []),
            (("--limit", "2"), 1, all_lines[:2] + ["... 4 differences in all"]),
        ]
        for options, code, lines in cases:
            with self.subTest(options=options):
                self.tearDown()
                self.setUp()
                self.assertEqual(self.compare(changes, *options), (code, lines))

    def test_mtime_granularity_truncates_the_source_time(self):
        second = T // 1_000_000_000  # even
        cases = [
            # target time in ns, granularity, same?
            (second * 1_000_000_000, "2", True),
            ((second + 1) * 1_000_000_000 + 999, "2", False),
            (second * 1_000_000_000 + 999_999_999, "1", True),
            ((second + 1) * 1_000_000_000, "1", False),
        ]
        for target_ns, granularity, same in cases:
            with self.subTest(target_ns=target_ns, granularity=granularity):
                self.tearDown()
                self.setUp()
                change = lambda: os.utime(self.p("a.txt"), ns=(target_ns, target_ns))
                code, lines = self.compare(change, "--only", "mtime", "--mtime-granularity",
                                           granularity, after_stamp=True)
                self.assertEqual(code, 0 if same else 1, lines)
                if not same:
                    self.assertEqual(lines, ["a.txt: mtime: %d, %d" % (second, target_ns // 10**9)])

    def test_bad_usage_exits_2(self):
        for options in (("--only", "colour"), ("--only", "mode", "--ignore", "bytes"),
                        ("--mtime-granularity", "-1")):
            with self.subTest(options=options):
                self.assertEqual(run(self.src, self.dst, *options)[0], 2)
        self.assertEqual(run(self.src, os.path.join(self.dir.name, "none"))[0], 2)


if __name__ == "__main__":
    unittest.main()
