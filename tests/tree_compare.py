#!/usr/bin/env python3
"""Compares two trees entry by entry: a restored tree against its source.

    tree_compare.py SOURCE TARGET [--only ASPECTS | --ignore ASPECTS]
                    [--mtime-granularity SECONDS] [--mode-bits OCTAL] [--files-only]
                    [--limit N]

Every entry below SOURCE must be in TARGET (else "missing"). The aspects compared, all by
default, comma-separated in --only and --ignore:

    kind    file, directory, link or other; entries of different kinds are compared no
            further
    bytes   a file's contents
    mode    the twelve permission bits (lstat), or those of --mode-bits; not of links
    owner   the user id
    group   the group id
    mtime   the modification time, to the nanosecond; with --mtime-granularity G the
            source's time truncated to a multiple of G seconds against the target's whole
            seconds (a DOS time keeps two-second steps: G = 2)
    target  where a link points
    extra   entries of TARGET that SOURCE lacks

Directories are entries of their own, so an empty directory counts. --files-only compares
regular files alone: directories, links and other entries of either tree are left out.
Links are never followed.

Prints one line per difference, "PATH: WHAT: SOURCE-VALUE, TARGET-VALUE" (at most --limit
lines, then their count), and exits 1 when anything differs, 2 on bad usage.
"""

import argparse
import os
import stat
import sys

ASPECTS = ("kind", "bytes", "mode", "owner", "group", "mtime", "target", "extra")
NS = 1_000_000_000


def kind_of(st):
    if stat.S_ISREG(st.st_mode):
        return "file"
    if stat.S_ISDIR(st.st_mode):
        return "directory"
    if stat.S_ISLNK(st.st_mode):
        return "link"
    return "other"


def entries(root, files_only):
    """Relative path -> lstat of every entry below ROOT (ROOT itself left out)."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        # os.walk lists links to directories among dirnames without entering them.
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            if files_only and not stat.S_ISREG(st.st_mode):
                continue
            found[os.path.relpath(path, root)] = st
    return found


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 16), fb.read(1 << 16)
            if x != y:
                return False
            if not x:
                return True


def differences(source, target, aspects, granularity, mode_bits, files_only):
    """(path, what, source value, target value) for each difference, sorted by path."""
    src, dst = entries(source, files_only), entries(target, files_only)
    found = []
    for rel in sorted(src):
        s = src[rel]
        d = dst.get(rel)
        if d is None:
            found.append((rel, "missing", kind_of(s), "nothing"))
            continue
        ks, kd = kind_of(s), kind_of(d)
        if ks != kd:
            if "kind" in aspects:
                found.append((rel, "kind", ks, kd))
            continue
        sp, dp = os.path.join(source, rel), os.path.join(target, rel)
        if "bytes" in aspects and ks == "file":
            if s.st_size != d.st_size:
                found.append((rel, "bytes", "%d bytes" % s.st_size, "%d bytes" % d.st_size))
            elif not same_bytes(sp, dp):
                found.append((rel, "bytes", "%d bytes" % s.st_size, "other bytes"))
        if "target" in aspects and ks == "link":
            ts, td = os.readlink(sp), os.readlink(dp)
            if ts != td:
                found.append((rel, "target", ts, td))
        if "mode" in aspects and ks != "link":
            ms, md = stat.S_IMODE(s.st_mode) & mode_bits, stat.S_IMODE(d.st_mode) & mode_bits
            if ms != md:
                found.append((rel, "mode", "%04o" % ms, "%04o" % md))
        if "owner" in aspects and s.st_uid != d.st_uid:
            found.append((rel, "owner", str(s.st_uid), str(d.st_uid)))
        if "group" in aspects and s.st_gid != d.st_gid:
            found.append((rel, "group", str(s.st_gid), str(d.st_gid)))
        if "mtime" in aspects:
            if granularity:
                ts = s.st_mtime_ns // (granularity * NS) * granularity
                td = d.st_mtime_ns // NS
                if ts != td:
                    found.append((rel, "mtime", "%d" % ts, "%d" % td))
            elif s.st_mtime_ns != d.st_mtime_ns:
                found.append((rel, "mtime", "%d.%09d" % divmod(s.st_mtime_ns, NS),
                              "%d.%09d" % divmod(d.st_mtime_ns, NS)))
    if "extra" in aspects:
        for rel in sorted(set(dst) - set(src)):
            found.append((rel, "extra", "nothing", kind_of(dst[rel])))
    return found


def aspect_list(text):
    names = [n.strip() for n in text.split(",") if n.strip()]
    for n in names:
        if n not in ASPECTS:
            raise argparse.ArgumentTypeError("no aspect %r (aspects: %s)" % (n, ", ".join(ASPECTS)))
    return set(names)


def main(argv):
    parser = argparse.ArgumentParser(description="Compares two trees entry by entry.")
    parser.add_argument("source")
    parser.add_argument("target")
    choice = parser.add_mutually_exclusive_group()
    choice.add_argument("--only", type=aspect_list, help="the aspects compared")
    choice.add_argument("--ignore", type=aspect_list, help="aspects not compared")
    parser.add_argument("--mtime-granularity", type=int, default=0, metavar="SECONDS")
    parser.add_argument("--mode-bits", type=lambda t: int(t, 8), default=0o7777, metavar="OCTAL")
    parser.add_argument("--files-only", action="store_true")
    parser.add_argument("--limit", type=int, default=0, metavar="N",
                        help="lines printed at most (0: all)")
    args = parser.parse_args(argv)
    if args.mtime_granularity < 0:
        parser.error("--mtime-granularity must not be negative")
    for root in (args.source, args.target):
        if not os.path.isdir(root):
            parser.error("%s is no directory" % root)
    aspects = set(ASPECTS)
    if args.only is not None:
        aspects = args.only
    elif args.ignore is not None:
        aspects -= args.ignore

    found = differences(args.source, args.target, aspects, args.mtime_granularity,
                        args.mode_bits, args.files_only)
    shown = found if args.limit <= 0 else found[:args.limit]
    for rel, what, a, b in shown:
        print("%s: %s: %s, %s" % (rel, what, a, b))
    if len(shown) < len(found):
        print("... %d differences in all" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
