#!/usr/bin/env bash
# What the converter's lock-down costs. Converts every JPEG of DIR with pelomar-convert and with
# the same program built without the lock-down (pelomar-convert-unsandboxed, a target only this
# benchmark builds), the two taking turns RUNS times each: once as one process over all the
# files, and once as one process per file, as the window starts it. Prints the median wall and
# CPU seconds of each, and as its last line the ratios of sandboxed to unsandboxed. First it
# prints what entering the sandbox alone costs one process (pelomar_lockdown_bench).
#
# usage: bench/sandbox_cost.sh DIR [BUILD]   (BUILD defaults to build; RUNS=n, default 5)
set -euo pipefail

dir=$(readlink -f "${1:?usage: sandbox_cost.sh DIR [BUILD]}")
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(readlink -f "${2:-$root/build}")
runs=${RUNS:-5}

cmake --build "$build" --target pelomar-convert pelomar-convert-unsandboxed pelomar_lockdown_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

first=$(find "$dir" -maxdepth 1 -name '*.jp*g' | sort | head -n1)
[ -n "$first" ] && "$build/bin/pelomar_lockdown_bench" "$first" 200 | tail -n1

python3 - "$dir" "$build/bin" "$work" "$runs" <<'PY'
import glob, os, statistics, subprocess, sys, time

folder, binaries, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
files = sorted(glob.glob(os.path.join(folder, "*.jpg")) + glob.glob(os.path.join(folder, "*.jpeg")))
if not files:
    sys.exit(f"no JPEG files in {folder}")
programs = {"sandbox": os.path.join(binaries, "pelomar-convert"),
            "without": os.path.join(binaries, "pelomar-convert-unsandboxed")}
print(subprocess.run([programs["sandbox"], "--version"], capture_output=True, text=True).stdout.strip())

def timed(commands):
    """Wall and CPU seconds (user + system, children included) of running commands in turn."""
    before, start = os.times(), time.perf_counter()
    for command in commands:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    after = time.perf_counter()
    end = os.times()
    return after - start, (end.children_user - before.children_user) + (end.children_system - before.children_system)

ways = {
    "one process": lambda p: [[p, "-out", "png", "-o", work] + files],
    "one process per file": lambda p: [[p, "-out", "png", "-o", work, f] for f in files],
}
results = {}
for way, commands in ways.items():
    for name in programs:
        results[(way, name)] = []
    for run in range(runs):
        # Taking turns spreads whatever else the machine does over both programs.
        order = list(programs) if run % 2 == 0 else list(reversed(programs))
        for name in order:
            results[(way, name)].append(timed(commands(programs[name])))

def median(samples, index):
    return statistics.median(s[index] for s in samples)

ratios = []
for way in ways:
    line = f"{way + ',':22} {len(files)} files:"
    for name in programs:
        samples = results[(way, name)]
        line += f"  {name} wall {median(samples, 0):6.2f} s cpu {median(samples, 1):6.2f} s"
    print(line)
    sandbox, without = results[(way, "sandbox")], results[(way, "without")]
    ratios.append(f"{way} wall {median(sandbox, 0) / median(without, 0):.3f} cpu {median(sandbox, 1) / median(without, 1):.3f}")
print(f"medians of {runs} runs; sandboxed/unsandboxed: " + ", ".join(ratios))
PY
