#!/usr/bin/env bash
# Hostile inputs for profiles, each generated straight into a pipe (profiles
# reads /dev/stdin): the run must end in bounded time, with a peak resident
# set of a few MB whatever the input size, and with the right lines.
#
#     run.sh quick|full PROFILES GENERATE MEASURE
#
# GENERATE and MEASURE are the helpers built from generate.c and measure.c.
# "quick" (part of the tests) uses inputs of some MB; "full" (make stress) the
# GiB-sized ones. STRESS_RSS_LIMIT_KB and STRESS_CPU_FACTOR relax the limits
# for instrumented and emulated builds. EMULATOR, when set, is the command
# (words split at blanks) that runs the programs of a cross build.
# Prints one line per case: wall and CPU seconds of profiles (the wall time
# includes waiting for the generator), peak RSS, status, lines. The time
# limits apply to the CPU time.
set -u
if [ $# != 4 ]; then
    echo "usage: $0 quick|full PROFILES GENERATE MEASURE" >&2
    exit 2
fi
mode=$1
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
profiles=$(absolute "$2") generate=$(absolute "$3") measure=$(absolute "$4")
read -r -a emulator <<<"${EMULATOR:-}"
# measure starts its command by path, not through PATH.
[ ${#emulator[@]} = 0 ] || emulator[0]=$(command -v "${emulator[0]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

MiB=$((1 << 20))
GiB=$((1 << 30))
if [ "$mode" = full ]; then
    big=$GiB nul=$((100 * MiB)) random=$((64 * MiB)) nested=1000000 users=1000000
    limit=300
else
    big=$((16 * MiB)) nul=$((16 * MiB)) random=$((4 * MiB)) nested=1000000 users=100000
    limit=30
fi
rss_limit=${STRESS_RSS_LIMIT_KB:-8192}
factor=${STRESS_CPU_FACTOR:-1}
failures=0

# check NAME SECONDS_LIMIT STATUSES LINES LAST -- GENERATOR ARGS...
# STATUSES: allowed exit statuses ("0", "0|1"); LINES and LAST: expected line
# count and last line, or "*" for any.
check() {
    local name=$1 seconds_limit=$(($2 * factor)) statuses=$3 lines=$4 last=$5
    shift 6
    "${emulator[@]}" "$generate" "$@" 2>/dev/null |
        "${emulator[@]}" "$measure" "$work/report" "${emulator[@]}" "$profiles" /dev/stdin \
            2>"$work/err" |
        awk '{ last = $0 } END { print NR; print last }' >"$work/summary"
    read -r wall seconds rss status <"$work/report"
    local got_lines got_last
    got_lines=$(sed -n 1p "$work/summary")
    got_last=$(sed -n 2p "$work/summary")
    printf '%-22s %8.3f s wall %8.3f s CPU %7d KB  status %d  %d lines\n' "$name" "$wall" \
        "$seconds" "$rss" "$status" "$got_lines"
    local problem=""
    [[ "|$statuses|" == *"|$status|"* ]] || problem+=" status $status;"
    [ "$rss" -le $rss_limit ] || problem+=" peak RSS $rss KB above $rss_limit KB;"
    awk -v s="$seconds" -v l="$seconds_limit" 'BEGIN { exit !(s <= l) }' ||
        problem+=" took more than $seconds_limit s;"
    [ "$lines" = "*" ] || [ "$got_lines" = "$lines" ] || problem+=" $got_lines lines, not $lines;"
    [ "$last" = "*" ] || [ "$got_last" = "$last" ] || problem+=" last line '$got_last';"
    if [ "$status" -lt 128 ] && [ "$status" != 0 ] && [ "$statuses" != "*" ] &&
        [ -s "$work/err" ]; then
        problem+=" stderr: $(head -c 200 "$work/err");"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name:$problem" >&2
        failures=$((failures + 1))
    fi
}

after="name=after  age=0  country="
check comment $limit 0 2 "$after" -- comment $big
check text $limit 0 2 "$after" -- text $big
check white_space $limit 0 2 "$after" -- blank $big
check nested_start_tags $limit 0 1 "name=deep  age=0  country=" -- nested $nested
check users $limit 0 $users "name=u$((users - 1))  age=$(((users - 1) % 100))  country=NZ" \
    -- users $users
check nul_bytes $limit 0 2 "$after" -- nul $nul
# Random bytes end as the reader meets them: at once (first byte not "<"), at
# a ">" in text, at the end, or with a tag that does not fit (status 1).
check random_bytes $limit "0|1" "*" "*" -- random $random
check random_after_lt $limit "0|1" "*" "*" -- random_tag $random
check huge_values 1 0 3 "name=x  age=inf  country=" -- huge_values
check thousand_huge_params 1 0 1 "name=last  age=inf  country=" -- huge_params 1000
check name_of_64_chars 1 0 1 "$after" -- long_name

if [ $failures != 0 ]; then
    echo "$failures stress cases failed" >&2
    exit 1
fi
