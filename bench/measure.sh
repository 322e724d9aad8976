# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# What bench/compare and bench/compare-pack share, sourced by both: their sources, and
# the timing of whole runs. Needs $work, the folder of sources and destinations, and
# $results, the CSV that measure appends its figures to (size, contender, the median wall,
# CPU, user and system seconds); measure calls two functions of the script's own:
#   make_input FILE BYTES                 makes the source $work/FILE of BYTES bytes
#   command_of CONTENDER SRC DST BYTES    prints the contender's command line

# Sources: deterministic pseudo-random bytes, the same on every run and machine.
make_source() { # NAME BYTES
    [ "$(stat -c %s "$work/$1" 2>/dev/null || echo -1)" = "$2" ] && return
    python3 - "$work/$1" "$2" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261211)
with open(path, "wb") as f:
    while size > 0:
        chunk = min(size, 1 << 20)
        f.write(rng.randbytes(chunk))
        size -= chunk
PY
}

# Wall time: hyperfine, median of its runs. Every command starts without a shell (-N);
# basenc and the floor need a redirection or two steps, so they run inside `sh -c`,
# which adds the start of one small shell (well under a millisecond) to their figures.
# CPU time (user + system, from wait4, in microseconds): the same commands again, taken
# in turn so that a slow spell of a shared machine hits them all alike, and the median
# of each, since hyperfine's mean is thrown by the odd slow run. User and system time
# apart as well: the copies in the kernel dominate a large run's CPU time, so that a
# change in the program's own share, small beside them, shows only in its user time.
# Linux splits a process's exact CPU time between the two by where its clock ticks fell,
# so one run of a few ticks may show no user time at all: the median CPU time is split
# as all the runs' user and system times together split theirs.
cpu_medians() { # RUNS NAME COMMAND [NAME COMMAND]...
    python3 - "$@" <<'PY'
import os, shlex, statistics, subprocess, sys
runs, pairs = int(sys.argv[1]), sys.argv[2:]
commands = {pairs[i]: shlex.split(pairs[i + 1]) for i in range(0, len(pairs), 2)}
samples = {name: ([], [], []) for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        usage = os.wait4(child.pid, 0)[2]
        for values, value in zip(samples[name], (usage.ru_utime + usage.ru_stime,
                                                 usage.ru_utime, usage.ru_stime)):
            values.append(value)
for name, (cpu, user, system) in samples.items():
    median = statistics.median(cpu)
    user_share = sum(user) / sum(cpu) if sum(cpu) > 0 else 0
    print(f"{name} {median:.6f} {median * user_share:.6f} {median * (1 - user_share):.6f}")
PY
}

measure() { # NAME BYTES WARMUP RUNS CONTENDERS...
    local name=$1 bytes=$2 warmup=$3 runs=$4
    shift 4
    local src dst contender command
    src=$(printf %q "$work/src-$name")
    dst=$(printf %q "$work/dst-$name")
    make_input "src-$name" "$bytes"

    local hyperfine_args=() cpu_args=()
    for contender in "$@"; do
        command=$(command_of "$contender" "$src" "$dst" "$bytes")
        hyperfine_args+=(-n "$contender" "$command")
        cpu_args+=("$contender" "$command")
    done
    hyperfine -N --style basic --warmup "$warmup" --runs "$runs" \
        --export-csv "$work/$name.csv" "${hyperfine_args[@]}" >&2
    cpu_medians "$runs" "${cpu_args[@]}" >"$work/$name.cpu"

    for contender in "$@"; do
        local wall cpu
        # hyperfine's CSV: command,mean,stddev,median,user,system,min,max
        wall=$(awk -F, -v c="$contender" '$1 == c { print $4 }' "$work/$name.csv")
        cpu=$(awk -v c="$contender" '$1 == c { print $2 "," $3 "," $4 }' "$work/$name.cpu")
        echo "$name,$contender,$wall,$cpu" >>"$results"
    done
    rm -f "$work/dst-$name"
}
