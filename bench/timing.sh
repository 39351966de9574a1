# Timing helpers of the comparison scripts; source after setting `work` (a scratch
# directory) and `runs` (runs of each command).
#
#   timed NAME COMMAND...   one run; its microseconds are appended to NAME's list. A failing
#                           command ends the script with its output.
#   median NAME             the median of NAME's list, in microseconds

now_us() { echo "${EPOCHREALTIME/./}"; }
timed() {
  local name=$1 t0 t1
  shift
  t0=$(now_us)
  if ! "$@" >"$work/last.out" 2>&1; then
    echo "$(basename "$0" .sh): '$*' failed:" >&2
    tail -20 "$work/last.out" >&2
    exit 1
  fi
  t1=$(now_us)
  echo $((t1 - t0)) >>"$work/times.$name"
}
median() { sort -n "$work/times.$1" | sed -n "$(((runs + 1) / 2))p"; }
