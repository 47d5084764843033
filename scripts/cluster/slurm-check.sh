#!/usr/bin/env bash
# Runs scripts/cluster/convert-array.sbatch on a real Slurm of one node, this machine, and
# checks what it made. The script starts its own munged, slurmctld and slurmd, with their
# configuration, key, state and logs in a temporary folder, the daemons reachable on 127.0.0.1
# only, and stops them again however it ends.
#
# It converts COUNT JPEGs (default 300) of a folder tree in which the same names recur in
# different folders, with an array of TASKS tasks (default 6), and checks that every JPEG has
# its PNG at its own path under the output folder, holding exactly the pixels djpeg decodes,
# with no PNG missing and none extra. Then it deletes half the results of one slice, as if
# that task had stopped half-way, submits that slice again on its own, and checks that exactly
# the deleted results were made again while every other PNG was left as it was.
#
# usage: scripts/cluster/slurm-check.sh PELOMAR_CONVERT [COUNT] [TASKS]
# Needs root (slurmd runs each job as the user who submitted it) and the Debian packages
# slurm-wlm, munge and libjpeg-turbo-progs; exit status 77 when one is missing, so that ctest
# reports the check as skipped. The last line reads
#   slurm: N of N PNGs exact, T tasks, resubmitted slice converted K, skipped S
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
converter=$(readlink -f "${1:?usage: slurm-check.sh PELOMAR_CONVERT [COUNT] [TASKS]}")
count=${2:-300}
tasks=${3:-6}
[ -x "$converter" ] || { echo "$converter: not a program"; exit 1; }

for tool in slurmctld slurmd sbatch squeue sinfo scontrol scancel munged cjpeg djpeg python3 \
            split timeout; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "skipped: slurmd has to run as root"; exit 77; }

# Every wait is bounded; the daemons themselves are run under timeout as well, so that even a
# check killed outright leaves none of them running for long.
daemon_life=240
started=$SECONDS

work=$(mktemp -d)
# munged wants its socket's folder, and the folders above it, open to everyone.
chmod 711 "$work"
mkdir -m 700 "$work/munge" "$work/state" "$work/spool" "$work/logs"
mkdir -m 755 "$work/socket"
mkdir "$work/in" "$work/out" "$work/jobs"

pids=()
stop_daemons() {
  local pid waited
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
    timeout 10 scancel --quiet --full "--user=$(id -un)" 2>/dev/null || true
    # Jobs end before their slurmd, so that no job step outlives the check.
    for _ in $(seq 50); do
      [ -z "$(timeout 5 squeue -h -t RUNNING,COMPLETING -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  # Last started, first stopped: slurmd, slurmctld, munged.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 100)); do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
finish() {
  local status=$?
  stop_daemons
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$work"/logs/*; do
      [ -s "$log" ] || continue
      echo "--- last lines of $(basename "$log")"
      tail -n 15 "$log"
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

fail() {
  echo "slurm check: $*"
  exit 1
}

# Two free TCP ports on the loopback address (the kernel picks them; they are free again a
# moment later, when the daemons take them).
read -r ctld_port slurmd_port < <(python3 - <<'EOF'
import socket
held = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(*(s.getsockname()[1] for s in held))
EOF
)

node=$(hostname -s)
cpus=$(nproc)
user=$(id -un)

# munge signs the daemons' messages with a key of its own, made for this check alone.
head -c 1024 /dev/urandom >"$work/munge/key"
chmod 400 "$work/munge/key"
timeout "$daemon_life" munged --foreground --socket="$work/socket/munge" \
  --key-file="$work/munge/key" --pid-file="$work/munge/pid" --seed-file="$work/munge/seed" \
  --log-file="$work/logs/munged.log" 2>>"$work/logs/munged.log" &
pids+=($!)

export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=pelomarcheck
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
# Bind to the configured addresses (127.0.0.1) instead of every address of the machine.
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=$user
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/socket/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool/%n
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/logs/slurmctld.log
SlurmdLogFile=$work/logs/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
# No cgroups: processes are followed through their parents, tasks are not pinned.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
ReturnToService=2
MinJobAge=300
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=$node CPUs=$cpus State=UNKNOWN
PartitionName=check Nodes=$node Default=YES MaxTime=10 State=UP
EOF

for _ in $(seq 50); do
  [ -S "$work/socket/munge" ] && break
  sleep 0.1
done
[ -S "$work/socket/munge" ] || fail "munged did not start"

timeout "$daemon_life" slurmctld -D -i -f "$SLURM_CONF" 2>>"$work/logs/slurmctld.log" &
pids+=($!)
timeout "$daemon_life" slurmd -D -N "$node" -f "$SLURM_CONF" 2>>"$work/logs/slurmd.log" &
pids+=($!)

# The node is ready once the controller has heard from its slurmd.
state=""
for _ in $(seq 60); do
  state=$(timeout 5 sinfo -h -n "$node" -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.5
done
[ "$state" = idle ] || fail "node $node is '${state:-unknown}', not idle, after 30 s"
up=$((SECONDS - started))

# Nothing the daemons opened may listen beyond the loopback address.
if command -v ss >/dev/null; then
  while read -r address; do
    case $address in
      127.0.0.1:*) ;;
      *) fail "a daemon listens on $address" ;;
    esac
  done < <(ss -Hltnp | grep -E '"(slurmctld|slurmd|slurmstepd|munged)"' | awk '{print $4}')
fi

# The photos: small JPEGs of 30 sizes and qualities, in a tree of folders that all hold the
# same names, so that a flattened result would lose most of them; some names have a space or
# a byte that is not UTF-8.
python3 - "$work/in" "$count" <<'EOF'
import os, random, shutil, subprocess, sys
root, count = os.fsencode(sys.argv[1]), int(sys.argv[2])
rng = random.Random(11)
folders = [b"", b"2023", b"2023/summer trip", b"2024/caf\xe9", b"2024/caf\xe9/raw"]
per_folder = -(-count // len(folders))
made = []
for i in range(count):
    folder, n = folders[i % len(folders)], i // len(folders)
    name = b"IMG %04d.jpg" % n if n % 7 == 3 else b"IMG_%04d.jpg" % n
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    path = os.path.join(root, folder, name)
    if i < 30:
        width, height = 8 + rng.randrange(90), 8 + rng.randrange(70)
        pixels = bytes((x * 3 + y * 5 + c * 80 + rng.randrange(40)) & 255
                       for y in range(height) for x in range(width) for c in range(3))
        ppm = b"P6\n%d %d\n255\n" % (width, height) + pixels
        with open(path, "wb") as out:
            subprocess.run(["cjpeg", "-quality", str(60 + i)], input=ppm, stdout=out, check=True)
        made.append(path)
    else:
        shutil.copyfile(made[i % len(made)], path)
EOF
find "$work/in" -name '*.jpg' -print0 | sort -z >"$work/list"
listed=$(tr -cd '\0' <"$work/list" | wc -c)
[ "$listed" -eq "$count" ] || fail "$listed JPEGs made, $count wanted"

# Submits the array (sbatch arguments first) and waits for every task to end.
submit() {
  local status=0
  PELOMAR_CONVERT=$converter timeout 100 sbatch --quiet --wait --cpus-per-task=1 \
    --chdir="$work/jobs" --output="$work/jobs/%A_%a.log" "$@" \
    "$here/convert-array.sbatch" "$work/list" "$work/in" "$work/out" "$tasks" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work"/jobs/*.log 2>/dev/null | head -n 20
    fail "sbatch $* ended with status $status"
  fi
}

# The PNG each JPEG should have: its path below the input folder, under the output folder.
expected_png() {
  local relative=${1#"$work/in/"}
  printf '%s\n' "$work/out/${relative%.jpg}.png"
}

# Every JPEG has its PNG, no other PNG exists, and each holds djpeg's pixels.
verify() {
  local missing=0 jpeg png made
  : >"$work/pairs"
  while IFS= read -r -d '' jpeg; do
    png=$(expected_png "$jpeg")
    [ -f "$png" ] || { echo "no PNG for $jpeg at $png"; missing=$((missing + 1)); }
    printf '%s\t%s\n' "$jpeg" "$png" >>"$work/pairs"
  done <"$work/list"
  [ "$missing" -eq 0 ] || fail "$missing of $count PNGs missing"
  made=$(find "$work/out" -type f | wc -l)
  [ "$made" -eq "$count" ] || {
    find "$work/out" -type f | head -n 5
    fail "$made files in the output folder for $count JPEGs"
  }
  python3 "$here/../png-equals-djpeg.py" "$work/pairs" || fail "PNGs differ from djpeg's pixels"
}

mark=$SECONDS
submit "--array=1-$tasks"
first=$((SECONDS - mark))
logs=$(find "$work/jobs" -name '*.log' | wc -l)
[ "$logs" -eq "$tasks" ] || fail "$logs array tasks ran, $tasks submitted"
verify

# One slice stopped half-way: every other result of it is gone. Submitted again on its own,
# it must make exactly those, and leave the rest of its slice, and every other PNG, alone.
slice=$(((tasks + 1) / 2))
split -t '\0' -n "l/$slice/$tasks" -- "$work/list" >"$work/slice"
: >"$work/deleted"
i=0
while IFS= read -r -d '' jpeg; do
  if ((i % 2 == 0)); then
    png=$(expected_png "$jpeg")
    rm -- "$png"
    printf '%s\0' "$png" >>"$work/deleted"
  fi
  i=$((i + 1))
done <"$work/slice"
in_slice=$i
[ "$in_slice" -ge 2 ] || fail "slice $slice of $tasks holds $in_slice files"
touch "$work/before-resubmission"
sleep 0.1

mark=$SECONDS
submit "--array=$slice"
again=$((SECONDS - mark))
verify

find "$work/out" -type f -newer "$work/before-resubmission" -print0 | sort -z >"$work/remade"
sort -z "$work/deleted" >"$work/deleted.sorted"
cmp -s "$work/remade" "$work/deleted.sorted" || {
  echo "made again:"; tr '\0' '\n' <"$work/remade" | head
  echo "deleted:"; tr '\0' '\n' <"$work/deleted.sorted" | head
  fail "the resubmitted slice did not make exactly the deleted PNGs"
}
converted=$(tr -cd '\0' <"$work/remade" | wc -c)
skipped=$((in_slice - converted))

echo "slurm: $((SECONDS - started)) s in all: Slurm up in $up s, the array of $tasks tasks $first s," \
     "the one slice again $again s"
echo "slurm: $count of $count PNGs exact, $tasks tasks, resubmitted slice converted $converted, skipped $skipped"
