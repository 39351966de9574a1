#!/usr/bin/env bash
# Times the program's backup and full restore side by side with the backup tools a user
# would pick instead, on the same trees and file system, and prints per tree the medians of
# backup time, restore time and stored bytes of each tool, then each of the program's
# ratios against each of them (ours / theirs; below 1 is ours better):
#
#   qvtool, LZW            qvtool new --compress '*.*', backup, restore --all
#   qvtool, zstd           the same with --method zstd ("n/a" where qvtool refuses it)
#   tar | compress         tar -cf - | compress -c;   compress -dc | tar -xf -
#   tar | zstd -T1         tar -cf - | zstd -T1;      zstd -dc | tar -xf -
#   dar, gzip              one slice, dar's default gzip level;  dar -x
#   dar, zstd              the same with -zzstd
#   restic                 a new repository (its default compression, no password prompt)
#   borg                   a new unencrypted repository (its default lz4)
#
#   bench/peers_compare.sh [--quick]
#
#   RUNS=3          paired rounds: every tool backs up and restores once per round, in the
#                   same order, so a change of load hits all of them alike; the medians
#   TREES="small large"   the trees measured
#   SMALL=1         the same as --quick: small trees (a few MB and about 55 MB), one round
#                   unless RUNS says otherwise; a smoke run of the whole script
#   PEERS_WORK=DIR  the scratch directory (default a new one below TMPDIR or /tmp); the
#                   trees, the media, the repositories and the restores are all made in it,
#                   so every tool reads and writes the same file system
#
# The trees are made afresh by every run, deterministically (the same bytes on a machine):
#   small  copies of /etc and of the Python packages (/usr/lib/python3/dist-packages), their
#          symbolic links as links, owners, modes and times kept
#   large  about 500 MB in 8 files of 5 to 200 MB: the system's libraries and programs
#          concatenated in sorted order, and a mix of generated text and random bytes from a
#          seeded generator
#
# Every restored tree (of the first round) is compared with its source by
# tests/tree_compare.py: kinds, bytes, modes, owners, times and link targets. The program
# runs with the preferences of a new user (VerifyWrites on): its restore then waits until
# each restored file is on the medium (a syncfs for each batch of files), so the peers'
# restores are timed with a `sync -f` of the restored tree; the script prints which
# applies. Every timed command starts after a `sync -f` of the scratch file system (not
# timed), so no tool pays for the write-back of another's files. Repository set-up (restic
# init, borg init) is not timed; the stored bytes are the bytes of every file of the media,
# archive or repository.
#
# Installs ncompress, zstd, dar, restic and borgbackup with apt-get when missing (as root;
# otherwise says what to install), and builds the Release tree build/bench (-DQV_BENCH=ON)
# when it is not up to date.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
quick=${SMALL:-0}
if [ "${1:-}" = --quick ]; then
  quick=1
elif [ $# -gt 0 ]; then
  echo "usage: bench/peers_compare.sh [--quick]   (RUNS=3 TREES=\"small large\" SMALL=1)" >&2
  exit 2
fi
if [ "$quick" = 1 ]; then runs=${RUNS:-1}; else runs=${RUNS:-3}; fi
trees=${TREES:-small large}
compare=$root/tests/tree_compare.py

need() {  # COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "peers_compare: '$1' is missing; install the package $2 (as root)" >&2
    exit 2
  fi
  echo "peers_compare: installing $2 (apt-get)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "$2" >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }
}
need compress ncompress
need zstd zstd
need dar dar
need restic restic
need borg borgbackup
need python3 python3
need bc bc

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
# qvtool reads its message texts from QVPRO.REZ beside it.
cmake --build "$build" -j2 --target qvtool qv_resources >/dev/null
qvtool=$build/qvtool

if [ -n "${PEERS_WORK:-}" ]; then
  work=$PEERS_WORK
  mkdir -p "$work"
  [ -z "$(ls -A "$work")" ] || { echo "peers_compare: $work is not empty" >&2; exit 2; }
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/peers_compare.XXXXXX")
fi
trap 'rm -rf "${work:?}"/*; [ -n "${PEERS_WORK:-}" ] || rmdir "$work"' EXIT
mkdir -p "$work/home" "$work/out" "$work/store"
echo "scratch directory: $work (file system $(df --output=source "$work" | tail -1))"

# ---- The trees ---------------------------------------------------------------------------
python3 - "$work" "$quick" $trees <<'EOF'
import os, random, shutil, stat, sys

work, quick, wanted = sys.argv[1], sys.argv[2] == '1', sys.argv[3:]
MB = 1 << 20

def copy_entry(src, dst):
    st = os.lstat(src)
    if stat.S_ISLNK(st.st_mode):
        os.symlink(os.readlink(src), dst)
    elif stat.S_ISREG(st.st_mode):
        shutil.copyfile(src, dst)
        os.chmod(dst, stat.S_IMODE(st.st_mode))
    else:
        return False  # devices, sockets and pipes are no data to back up
    os.lchown(dst, st.st_uid, st.st_gid)
    os.utime(dst, ns=(st.st_atime_ns, st.st_mtime_ns), follow_symlinks=False)
    return True

def copy_tree(src_root, dst_root, max_files=None):
    """Copies SRC_ROOT in sorted order; directories get their modes, owners and times last."""
    files = 0
    dirs = []
    for dirpath, dirnames, filenames in os.walk(src_root):
        dirnames.sort()
        rel = os.path.relpath(dirpath, src_root)
        target = os.path.normpath(os.path.join(dst_root, rel))
        os.makedirs(target, exist_ok=True)
        dirs.append((dirpath, target))
        # Links to directories are among dirnames; os.walk does not enter them.
        for name in sorted(filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]):
            if max_files is not None and files >= max_files:
                break
            if copy_entry(os.path.join(dirpath, name), os.path.join(target, name)):
                files += 1
    for src, dst in reversed(dirs):
        st = os.lstat(src)
        os.chmod(dst, stat.S_IMODE(st.st_mode))
        os.lchown(dst, st.st_uid, st.st_gid)
        os.utime(dst, ns=(st.st_atime_ns, st.st_mtime_ns))

def regular_files(top):
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames.sort()
        for name in sorted(filenames):
            p = os.path.join(dirpath, name)
            if os.path.isfile(p) and not os.path.islink(p):
                yield p

def concatenated(tops, size):
    """SIZE bytes of the regular files below TOPS, in sorted order, repeated when short."""
    out = bytearray()
    while len(out) < size:
        before = len(out)
        for top in tops:
            for p in regular_files(top):
                try:
                    with open(p, 'rb') as f:
                        out += f.read(size - len(out))
                except OSError:
                    continue
                if len(out) >= size:
                    return bytes(out)
        if len(out) == before:
            raise SystemExit('peers_compare: no readable files below %s' % ' '.join(tops))
    return bytes(out)

def mixed(rng, size):
    """Generated text (words of a made-up vocabulary at Zipf frequencies, in lines) in runs of
    16 KB to 1 MB, and runs of 4 to 256 KB of random bytes, about three parts text to one."""
    letters = 'etaoinshrdlcumwfgypbvkjxqz'
    vocab = [''.join(rng.choices(letters, weights=range(26, 0, -1), k=rng.randint(2, 12)))
             for _ in range(5000)]
    vocab.append('\n')
    weights = [1.0 / (rank + 1) for rank in range(5000)] + [0.9]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.75:
            n = rng.randint(16 << 10, MB)
            text = ' '.join(rng.choices(vocab, weights=weights, k=n // 5)).encode()
            out += text[:n]
        else:
            out += rng.randbytes(rng.randint(4 << 10, 256 << 10))
    return bytes(out[:size])

when = 1767225600  # 2026-01-01, so that the generated files are the same on every run

if 'small' in wanted:
    small = os.path.join(work, 'small')
    os.makedirs(small)
    copy_tree('/etc', os.path.join(small, 'etc'))
    copy_tree('/usr/lib/python3/dist-packages', os.path.join(small, 'python3'),
              max_files=600 if quick else None)

if 'large' in wanted:
    large = os.path.join(work, 'large')
    os.makedirs(large)
    multiarch = [d for d in ('/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu') if os.path.isdir(d)]
    if quick:
        plan = [('libraries.bin', 25, 'lib'), ('programs.bin', 15, 'bin'),
                ('mix-1.dat', 10, 'mix'), ('mix-2.dat', 5, 'mix')]
    else:
        plan = [('libraries.bin', 200, 'lib'), ('programs.bin', 100, 'bin'),
                ('mix-1.dat', 80, 'mix'), ('mix-2.dat', 50, 'mix'), ('mix-3.dat', 30, 'mix'),
                ('libraries-2.bin', 20, 'lib2'), ('mix-4.dat', 10, 'mix'), ('mix-5.dat', 5, 'mix')]
    rng = random.Random(20261213)
    for name, mb, what in plan:
        if what == 'lib':
            data = concatenated(multiarch + ['/usr/lib'], mb * MB)
        elif what == 'lib2':  # other libraries than the first file's: those of /usr/lib/python3
            data = concatenated(['/usr/lib/python3', '/usr/share'], mb * MB)
        elif what == 'bin':
            data = concatenated(['/usr/bin', '/usr/sbin'], mb * MB)
        else:
            data = mixed(rng, mb * MB)
        path = os.path.join(large, name)
        with open(path, 'wb') as f:
            f.write(data)
        os.utime(path, (when, when))
EOF

stored_bytes() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s}'; }
group3() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

for t in $trees; do
  src=$work/$t
  printf 'tree %s: %s bytes in %d files, %d links, %d directories; checksum %s\n' "$t" \
    "$(group3 "$(stored_bytes "$src")")" \
    "$(find "$src" -type f | wc -l)" "$(find "$src" -type l | wc -l)" \
    "$(find "$src" -mindepth 1 -type d | wc -l)" \
    "$(cd "$src" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 cat | md5sum | cut -c1-12)"
done

source "$root/bench/timing.sh"
cd "$work/home"

# ---- Whether the program's restore waits for the medium ----------------------------------
verify=$("$qvtool" prefs show 2>/dev/null | sed -n 's/^ *VerifyWrites *[=:] *//p' | head -1)
case "$verify" in
  1 | on | yes | true | On | Yes)
    sync_peers=1
    echo "qvtool restore waits until every restored file is on the medium (VerifyWrites=$verify:"
    echo "  a syncfs for each batch of files): each peer's restore is timed with sync -f"
    ;;
  *)
    sync_peers=0
    echo "qvtool restore does not wait for the medium (VerifyWrites=${verify:-?}): the peers'"
    echo "  restores are timed without sync -f"
    ;;
esac

# ---- The tools: backup and restore of $src, media in $store, restore into $work/out ------
export RESTIC_PASSWORD=peers-compare RESTIC_CACHE_DIR=$work/restic-cache
export BORG_BASE_DIR=$work/borg-base BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK=yes
export BORG_RELOCATED_REPO_ACCESS_IS_OK=yes
store=$work/store
out=$work/out
restored_sync() { [ "$sync_peers" = 0 ] || sync -f "$out"; }

# qvtool: C the tree, A a changer drive without a cap (disk N is the folder DISK-NNN), R the
# restore target; every file taken and compressed (the default masks leave some names out).
qv_new() {  # METHOD
  rm -f "$work/home"/DEF.*
  local method=()
  [ "$1" = lzw ] || method=(--method "$1")
  "$qvtool" new DEF.BDF --source C --dest A --include '*.*' --compress '*.*' "${method[@]}"
}
qv_backup() { "$qvtool" backup DEF.BDF; }
qv_restore() { "$qvtool" restore DEF.BDF --all --to 'R:\OUT'; }

# compress -c exits 2 when its output is not smaller than its input; that is no failure.
tar_compress_backup() { tar -cf - -C "$src" . | { compress -c || [ $? -eq 2 ]; } >"$store/t.tar.Z"; }
tar_compress_restore() { compress -dc <"$store/t.tar.Z" | tar -xf - -C "$out" && restored_sync; }
tar_zstd_backup() { tar -cf - -C "$src" . | zstd -T1 -q -c >"$store/t.tar.zst"; }
tar_zstd_restore() { zstd -dc -q <"$store/t.tar.zst" | tar -xf - -C "$out" && restored_sync; }
dar_backup() { dar -c "$store/d" -R "$src" "-z$1" -Q -q; }
dar_restore() { dar -x "$store/d" -R "$out" -Q -q -w && restored_sync; }
restic_setup() { rm -rf "$RESTIC_CACHE_DIR" && restic -r "$store/r" init -q; }
restic_backup() { (cd "$src" && restic -r "$store/r" backup -q .); }
restic_restore() { restic -r "$store/r" restore latest --target "$out" -q && restored_sync; }
borg_setup() { rm -rf "$BORG_BASE_DIR" && borg init -e none "$store/b"; }
borg_backup() { (cd "$src" && borg create "$store/b::bench" .); }
borg_restore() { (cd "$out" && borg extract "$store/b::bench") && restored_sync; }

tools=(qv_lzw qv_zstd tar_compress tar_zstd dar_gzip dar_zstd restic borg)
label() {
  case $1 in
    qv_lzw) echo "qvtool (LZW)" ;;
    qv_zstd) echo "qvtool (zstd)" ;;
    tar_compress) echo "tar | compress" ;;
    tar_zstd) echo "tar | zstd -T1" ;;
    dar_gzip) echo "dar, gzip, one slice" ;;
    dar_zstd) echo "dar, zstd" ;;
    restic) echo "restic (its default compression)" ;;
    borg) echo "borg (lz4)" ;;
  esac
}
cell() { label "$1" | sed 's/|/\\|/g'; }  # a label in a Markdown table

settle() { sync -f "$work"; }

# One tool's backup and restore of $src, timed under NAME.TREE; the media stay in $store for
# the count of stored bytes. Returns 1 (the row is "n/a") when qvtool refuses --method zstd.
round_of() {  # TOOL TREE CHECK(0/1)
  local tool=$1 tree=$2 check=$3 restored=$out
  rm -rf "${store:?}"/* "${out:?}"/*
  case $tool in
    qv_lzw | qv_zstd)
      if ! qv_new "${tool#qv_}" >"$work/new.out" 2>&1; then
        [ "$tool" = qv_zstd ] && return 1
        cat "$work/new.out" >&2
        exit 1
      fi
      mkdir -p "$store/media"
      settle
      timed "$tool.backup.$tree" qv_backup
      settle
      timed "$tool.restore.$tree" qv_restore
      restored=$out/OUT
      ;;
    dar_*)
      settle
      timed "$tool.backup.$tree" dar_backup "${tool#dar_}"
      settle
      timed "$tool.restore.$tree" dar_restore
      ;;
    restic | borg)
      "${tool}_setup" >"$work/setup.out" 2>&1 || { cat "$work/setup.out" >&2; exit 1; }
      settle
      timed "$tool.backup.$tree" "${tool}_backup"
      settle
      timed "$tool.restore.$tree" "${tool}_restore"
      ;;
    *)
      settle
      timed "$tool.backup.$tree" "${tool}_backup"
      settle
      timed "$tool.restore.$tree" "${tool}_restore"
      ;;
  esac
  stored_bytes "$store" >"$work/stored.$tool.$tree"
  if [ "$check" = 1 ]; then
    # tar's own format keeps times in whole seconds.
    local granularity=()
    [[ $tool != tar_* ]] || granularity=(--mtime-granularity 1)
    if python3 "$compare" "$src" "$restored" "${granularity[@]}" --limit 5 >"$work/compare.out" 2>&1; then
      echo same >"$work/check.$tool.$tree"
    else
      echo DIFFERS >"$work/check.$tool.$tree"
      { echo "$(label "$tool"), tree $tree: the restored tree differs from its source:"
        sed 's/^/  /' "$work/compare.out"; } >>"$work/differences"
    fi
  fi
}

ms_to_s() { printf '%.2f' "$(echo "$1 / 1000000" | bc -l)"; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

for t in $trees; do
  src=$work/$t
  export QV_DRIVES="C=$src,A=$store/media/*,R=$out,H=$work/home"
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  declare -A na=()
  for ((i = 0; i < runs; i++)); do
    for tool in "${tools[@]}"; do
      [ -z "${na[$tool]:-}" ] || continue
      round_of "$tool" "$t" $((i == 0)) || na[$tool]=1
    done
  done
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)

  echo
  echo "tree $t: medians of $runs paired round(s); load average (1, 5, 15 min) before $load_before, after $load_after"
  printf '| %-34s | %9s | %9s | %14s | %-8s |\n' tool "backup s" "restore s" "stored bytes" restored
  printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..36})" "-----------" "-----------" \
    "----------------" "----------"
  for tool in "${tools[@]}"; do
    if [ -n "${na[$tool]:-}" ]; then
      printf '| %-34s | %9s | %9s | %14s | %-8s |\n' "$(cell "$tool")" n/a n/a n/a n/a
      continue
    fi
    printf '| %-34s | %9s | %9s | %14s | %-8s |\n' "$(cell "$tool")" \
      "$(ms_to_s "$(median "$tool.backup.$t")")" "$(ms_to_s "$(median "$tool.restore.$t")")" \
      "$(group3 "$(cat "$work/stored.$tool.$t")")" "$(cat "$work/check.$tool.$t")"
  done

  echo
  echo "tree $t: the program's ratios against each peer (ours / theirs: backup, restore, stored)"
  printf '%-34s %-22s %-22s\n' "" "qvtool (LZW)" "qvtool (zstd)"
  for peer in tar_compress tar_zstd dar_gzip dar_zstd restic borg; do
    row=()
    for ours in qv_lzw qv_zstd; do
      if [ -n "${na[$ours]:-}" ]; then
        row+=("n/a")
        continue
      fi
      row+=("$(ratio "$(median "$ours.backup.$t")" "$(median "$peer.backup.$t")") $(ratio \
        "$(median "$ours.restore.$t")" "$(median "$peer.restore.$t")") $(ratio \
        "$(cat "$work/stored.$ours.$t")" "$(cat "$work/stored.$peer.$t")")")
    done
    printf '%-34s %-22s %-22s\n' "$(label "$peer")" "${row[0]}" "${row[1]}"
  done
  unset na
done

echo
if [ -f "$work/differences" ]; then
  cat "$work/differences"
else
  echo "restored trees: every one identical to its source (kinds, bytes, modes, owners, times, links)"
fi
