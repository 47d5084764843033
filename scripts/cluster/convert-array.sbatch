#!/usr/bin/env bash
#SBATCH --job-name=pelomar-convert
#SBATCH --cpus-per-task=1
#
# A Slurm job array that converts a shared list of JPEGs to PNG: array task k of N takes the
# k-th of N slices of the list and hands it to pelomar-convert, which writes each result under
# OUT at the file's path below ROOT (ROOT/a/b.jpg becomes OUT/a/b.png). Results that already
# exist are left alone, so a task that is submitted again finishes what it had not done.
#
#   find /photos -name '*.jpg' -print0 >/shared/photos.list
#   sbatch --array=1-100 --cpus-per-task=8 convert-array.sbatch /shared/photos.list /photos /results
#   # slice 37 stopped half-way: submit it again on its own, naming the number of slices
#   sbatch --array=37 --cpus-per-task=8 convert-array.sbatch /shared/photos.list /photos /results 100
#
# Arguments, each also taken from the environment when it is not given:
#   LIST    PELOMAR_LIST    the files to convert, each path ended by a NUL byte (find -print0);
#                           every task reads it, so it lies on a file system all nodes see
#   ROOT    PELOMAR_ROOT    the folder every listed file lies under; its tree is kept under OUT
#   OUT     PELOMAR_OUT     where the PNG files go
#   SLICES  PELOMAR_SLICES  the number of slices N; when not given, the array's own size, which
#                           is right only for an array numbered 1 to N (--array=1-N)
# PELOMAR_CONVERT names the converter (default: pelomar-convert on the PATH).
# Each task converts as many files at once as it has CPUs (--cpus-per-task).
#
# Slices are cut by bytes of the list at path boundaries (GNU split -n l/k/N), so each path
# belongs to exactly one slice and a slice is the same whenever it is taken again. The exit
# status is pelomar-convert's: 0 when every file of the slice was converted or already there,
# 1 when some failed (one line each on standard error, the task's .err or .out file).
set -euo pipefail

usage="usage: sbatch --array=1-N convert-array.sbatch LIST ROOT OUT [SLICES]"
list=${1:-${PELOMAR_LIST:-}}
root=${2:-${PELOMAR_ROOT:-}}
out=${3:-${PELOMAR_OUT:-}}
slices=${4:-${PELOMAR_SLICES:-}}
convert=${PELOMAR_CONVERT:-pelomar-convert}

fail() {
  echo "convert-array: $*" >&2
  exit 2
}
[ -n "$list" ] && [ -n "$root" ] && [ -n "$out" ] || fail "$usage"
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || fail "not an array task: submit with sbatch --array"
[ -f "$list" ] || fail "$list: no such list"

slice=$SLURM_ARRAY_TASK_ID
if [ -z "$slices" ]; then
  # --array=1-N, perhaps with a %limit: the array's size is the number of slices. Any other
  # numbering (one slice submitted again, a list of slices) has to say how many there are.
  if [ "${SLURM_ARRAY_TASK_MIN:-}" = 1 ] && [ "${SLURM_ARRAY_TASK_MAX:-}" = "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
    slices=$SLURM_ARRAY_TASK_COUNT
  else
    fail "array ${SLURM_ARRAY_TASK_MIN:-?}-${SLURM_ARRAY_TASK_MAX:-?} is not numbered 1 to N: give the number of slices (SLICES or PELOMAR_SLICES)"
  fi
fi
[[ $slices =~ ^[1-9][0-9]*$ ]] || fail "$slices: the number of slices is a whole number from 1"
[[ $slice =~ ^[1-9][0-9]*$ ]] && ((slice <= slices)) || fail "task $slice is not a slice of 1 to $slices"

split -t '\0' -n "l/$slice/$slices" -- "$list" |
  "$convert" -out png -0 --files-from - --keep-tree "$root" -o "$out" --existing skip \
    -j "${SLURM_CPUS_PER_TASK:-1}"
