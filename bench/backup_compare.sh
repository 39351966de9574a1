#!/usr/bin/env bash
# Times the program's backup, restore and logging side by side with the standard tools on
# the same data and file system, and prints the medians and the ratios (ours / theirs):
#
#   backup   qvtool backup (compression of every file, one uncapped destination disk)
#            against  tar -cf - TREE | compress
#   restore  qvtool restore --all (into an empty directory)
#            against  compress -dc | tar -xf -, and with write verification on also
#            against  the same followed by sync -f (its files on the medium, as ours)
#   logging  qvtool log of a tree of many small files (the opening's directory scan)
#            against  find TREE -printf '%s %T@\n'
#   memory   peak resident size (/usr/bin/time -v) of a backup of files of 1 KB against
#            one of as many files of 1 MB
#
#   bench/backup_compare.sh       (RUNS=3 runs of each command, SMALL_FILES=200000 files
#                                  for the logging tree)
#
# The tree is made in a temporary directory from copies of the system's C headers
# (/usr/include), its Perl library and 400 programs of /usr/bin (the first 400 by name of at
# most 2 MiB), each set walked in sorted order, so that every run on a machine measures the
# same files. Installs ncompress and time with apt-get when missing (needs root), and builds
# the Release tree build/bench (-DQV_BENCH=ON) when it is not up to date.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-3}
small_files=${SMALL_FILES:-200000}

need() {
  local cmd=$1 package=$2
  command -v "$cmd" >/dev/null 2>&1 && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "backup_compare: '$cmd' is missing; install the package $package (as root)" >&2
    exit 2
  fi
  apt-get install -y -qq "$package" >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq "$package" >/dev/null; }
}
need compress ncompress
need /usr/bin/time time
need python3 python3

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
# qvtool reads its message texts from QVPRO.REZ beside it.
cmake --build "$build" -j2 --target qvtool qv_resources >/dev/null
qvtool=$build/qvtool

work=$(mktemp -d "${TMPDIR:-/tmp}/backup_compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/small" "$work/dest" "$work/out" "$work/home" \
  "$work/mem_small" "$work/mem_big"

# ---- The data ------------------------------------------------------------------------
# Regular files only (the program never follows a link), no names starting with "." (the
# default preferences leave hidden files out) and no empty files (not marked by default),
# so that both sides store the same files.
perl_libs=$(perl -MConfig -e 'print "$Config{privlib} $Config{archlib}"' 2>/dev/null || true)
python3 - "$work" "$small_files" $perl_libs <<'EOF'
import os, shutil, sys
work, small_files, perl_libs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def copy_tree(src_root, dst_root, max_size=8 << 20, max_files=None):
    taken = files = 0
    for dirpath, dirnames, filenames in os.walk(src_root):
        dirnames[:] = sorted(d for d in dirnames if not d.startswith('.'))
        for name in sorted(filenames):
            if name.startswith('.') or '\\' in name:
                continue
            src = os.path.join(dirpath, name)
            if os.path.islink(src) or not os.path.isfile(src):
                continue
            size = os.path.getsize(src)
            if size == 0 or size > max_size:
                continue
            if max_files is not None and files >= max_files:
                return taken
            dst = os.path.join(dst_root, os.path.relpath(src, '/').replace('/', os.sep))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            try:
                shutil.copyfile(src, dst)
            except OSError:
                continue
            taken += size
            files += 1
        if max_files is not None:
            break  # the programs: /usr/bin alone, not its subdirectories
    return taken

tree = os.path.join(work, 'tree')
copy_tree('/usr/include', tree)
for lib in sorted(set(os.path.realpath(l) for l in perl_libs)):
    if os.path.isdir(lib):
        copy_tree(lib, tree)
copy_tree('/usr/bin', tree, max_size=2 << 20, max_files=400)

# The logging tree: small_files files of 1 to 200 bytes, 500 to a directory, two levels.
small = os.path.join(work, 'small')
per_dir = 500
for i in range(small_files):
    d = os.path.join(small, 'D%03d' % (i // (per_dir * 50)), 'S%04d' % (i // per_dir))
    if i % per_dir == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'F%06d.DAT' % i), 'wb') as f:
        f.write(b'x' * (1 + i % 200))

# Memory: the same number of files, 1 KB against 1 MB of random data.
for name, size in (('mem_small', 1024), ('mem_big', 1 << 20)):
    for i in range(100):
        with open(os.path.join(work, name, 'M%03d.BIN' % i), 'wb') as f:
            f.write(os.urandom(size))
EOF

tree_bytes=$(du -sb "$work/tree" | cut -f1)
tree_files=$(find "$work/tree" -type f | wc -l)
printf 'tree: %.1f MB in %d files (copies of the C headers, the Perl library, 400 programs)\n' \
  "$(echo "$tree_bytes / 1048576" | bc -l)" "$tree_files"
printf 'logging tree: %d files\n' "$(find "$work/small" -type f | wc -l)"

# C: the tree, A: a changer drive without a cap (disk N is the folder DISK-NNN), R: the
# restore target, L: the logging tree, S and B: the memory trees, H: where the definitions
# and the program's own files live (the start directory).
export QV_DRIVES="C=$work/tree,A=$work/dest/*,R=$work/out,L=$work/small,S=$work/mem_small,B=$work/mem_big,H=$work/home"
cd "$work/home"

source "$root/bench/timing.sh"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

fresh_definition() {  # NAME SOURCE
  rm -f "$1.BDF" "$1.BAK"
  "$qvtool" new "$1.BDF" --source "$2" --dest A --compress '*.*' >/dev/null
}

# compress -c exits 2 when its output is not smaller than its input; that is no failure.
tar_backup() {
  tar -cf - -C "$work" tree | { compress -c || [ $? -eq 2 ]; } >"$work/tree.tar.Z"
}
tar_restore() { compress -dc <"$work/tree.tar.Z" | tar -xf - -C "$work/out"; }
# The same, with what it wrote on the medium before it counts as done (as a verified
# restore): the file system's dirty data written out and waited for (syncfs).
tar_restore_sync() { tar_restore && sync -f "$work/out"; }
find_log() { find "$work/small" -printf '%s %T@\n' >/dev/null; }

# verify PREF: the VerifyWrites preference in QVPRO.PBR of the start directory. With it on
# (the default) every volume file and every restored file is flushed to the medium when it
# is closed; tar and compress flush nothing, so both settings are timed.
verify() { "$qvtool" prefs set "VerifyWrites=$1" >/dev/null; }

for ((i = 0; i < runs; i++)); do
  for v in 1 0; do
    verify $v
    rm -rf "$work/dest"/*
    fresh_definition WORK C
    timed "ours_backup_v$v" "$qvtool" backup WORK.BDF
    rm -rf "${work:?}/out"/*
    timed "ours_restore_v$v" "$qvtool" restore WORK.BDF --all --to 'R:\OUT'
    if [ "$i" -eq 0 ]; then
      diff -r "$work/tree" "$work/out/OUT" >/dev/null ||
        { echo "backup_compare: the restored tree differs from the tree" >&2; exit 1; }
    fi
  done
  verify 1
  rm -f "$work/tree.tar.Z"
  timed theirs_backup tar_backup
  rm -rf "${work:?}/out"/*
  timed theirs_restore tar_restore
  if [ "$i" -eq 0 ]; then
    diff -r "$work/tree" "$work/out/tree" >/dev/null ||
      { echo "backup_compare: tar's restored tree differs from the tree" >&2; exit 1; }
  fi
  rm -rf "${work:?}/out"/*
  sync -f "$work/out"
  timed theirs_restore_sync tar_restore_sync
done
ours_stored=$(du -sb "$work/dest" | cut -f1)
theirs_stored=$(stat -c %s "$work/tree.tar.Z")

fresh_definition SMALL L
for ((i = 0; i < runs; i++)); do
  timed ours_log "$qvtool" log SMALL.BDF
  grep -h '^pass' "$work/last.out" >>"$work/log_passes"
  timed theirs_log find_log
done

# Peak memory of a whole backup job; the destination is emptied first.
peak_kb() {  # NAME SOURCE
  rm -rf "$work/dest"/*
  fresh_definition "$1" "$2"
  /usr/bin/time -v "$qvtool" backup "$1.BDF" 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p'
}
mem_small=$(peak_kb MEMS S)
mem_big=$(peak_kb MEMB B)

ms() { echo "scale=1; $1 / 1000" | bc -l; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
ob1=$(median ours_backup_v1) ob0=$(median ours_backup_v0) tb=$(median theirs_backup)
or1=$(median ours_restore_v1) or0=$(median ours_restore_v0) tr=$(median theirs_restore)
trs=$(median theirs_restore_sync)
ol=$(median ours_log) tl=$(median theirs_log)

printf '\n%-46s %10s %10s %8s\n' "median of $runs runs" "ours ms" "theirs ms" "ratio"
line() { printf '%-46s %10s %10s %8s\n' "$1" "$(ms "$2")" "$(ms "$3")" "$(ratio "$2" "$3")"; }
echo "backup: qvtool backup against tar -cf - | compress"
line "  VerifyWrites on (default preferences)" "$ob1" "$tb"
line "  VerifyWrites off" "$ob0" "$tb"
echo "restore: qvtool restore --all against compress -dc | tar -xf -"
line "  VerifyWrites on (default preferences)" "$or1" "$tr"
line "  VerifyWrites off" "$or0" "$tr"
echo "restore, verified: against compress -dc | tar -xf - and then sync -f (as durable)"
line "  VerifyWrites on (default preferences)" "$or1" "$trs"
echo "logging: qvtool log against find -printf '%s %T@\\n'"
line "  $(find "$work/small" -type f | wc -l) files" "$ol" "$tl"
echo "logging passes as qvtool log timed them (the scan alone, without start and load):"
sed 's/^/  /' "$work/log_passes"
printf 'stored: ours %d bytes (%.1f%% of the tree), tar | compress %d bytes (%.1f%%)\n' \
  "$ours_stored" "$(echo "100 * $ours_stored / $tree_bytes" | bc -l)" \
  "$theirs_stored" "$(echo "100 * $theirs_stored / $tree_bytes" | bc -l)"
printf 'peak memory of a backup of 100 files: 1 KB each %d KB, 1 MB each %d KB (ratio %s)\n' \
  "$mem_small" "$mem_big" "$(ratio "$mem_big" "$mem_small")"
echo "load average (1, 5, 15 min): before the runs $load_before, after them $(cut -d' ' -f1-3 /proc/loadavg)"
echo "targets: backup (VerifyWrites on) at most 0.5; verified restore against the pipeline"
echo "  with sync -f at most 1.0; logging at most 1.5; memory ratio at most 1.2"
echo "restored trees: identical to the tree"
