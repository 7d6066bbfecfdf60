#!/usr/bin/env bash
# Fuzzes every target in parallel for a fixed time and reports, per target,
# the executions, the edge coverage and the findings; then the line and
# branch coverage of the reader's sources by everything the campaign found.
#
#     fuzz/run.sh [SECONDS] [--if-available]
#
# SECONDS per target (default 60). The build and the working corpora live in
# build/fuzz; the committed seeds in fuzz/corpus are only read. A finding is
# left as build/fuzz/work/<target>/crash-* (or leak-, timeout-, oom-); copy it
# to fuzz/regressions/<target>/ once fixed, so the replay test keeps it.
# With --if-available the script skips quietly when clang is missing.
# The exit status is 1 if any target found anything.
set -euo pipefail

seconds=60
optional=0
for arg in "$@"; do
    case $arg in
        --if-available) optional=1 ;;
        *[!0-9]* | '') echo "usage: $0 [SECONDS] [--if-available]" >&2; exit 2 ;;
        *) seconds=$arg ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
build=${XMLMIN_FUZZ_BUILD:-$root/build/fuzz}
targets=(fuzz_stream fuzz_get fuzz_numbers fuzz_nested fuzz_standard)

if ! command -v clang++ >/dev/null; then
    if [ $optional = 1 ]; then
        echo "fuzz: clang++ not found; skipped"
        exit 0
    fi
    echo "fuzz: clang++ not found" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXMLMIN_FUZZ=ON -DXMLMIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

work=$build/work
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus"
    rm -f "$work/$t"/crash-* "$work/$t"/leak-* "$work/$t"/timeout-* "$work/$t"/oom-*
    # Start from the seeds and past findings, plus what earlier campaigns kept.
    cp -n "$root/fuzz/corpus/$t"/* "$work/$t/corpus/" 2>/dev/null || true
    cp -n "$root/fuzz/regressions/$t"/* "$work/$t/corpus/" 2>/dev/null || true
    (
        cd "$work/$t"
        # -max_len stays below the largest text capacity, so whole documents
        # fit there while the small capacities meet every overflow.
        "$build/fuzz/$t" corpus -dict="$root/fuzz/xml.dict" -max_len=8192 -timeout=20 \
            -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$work/$t/" >"$work/$t/log" 2>&1 || true
    ) &
done
wait

status=0
printf '%-14s %12s %8s %8s %8s %8s\n' target executions exec/s cov ft findings
for t in "${targets[@]}"; do
    log=$work/$t/log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    findings=$(find "$work/$t" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o \
        -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    printf '%-14s %12s %8s %8s %8s %8s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" \
        "${ft:-?}" "$findings"
    if [ "$findings" != 0 ] || [ -z "$runs" ]; then
        status=1
        grep -E -m5 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$log" | sed 's/^/    /'
    fi
done

# Source coverage of the reader by the corpora, when llvm-cov is at hand.
if command -v llvm-profdata >/dev/null && command -v llvm-cov >/dev/null; then
    cov=$build/coverage
    cmake -S "$root" -B "$cov" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DXMLMIN_BUILD_TESTS=OFF -DXMLMIN_FUZZ=ON \
        -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
    replays=("${targets[@]/%/_replay}")
    cmake --build "$cov" -j "$(nproc)" --target "${replays[@]}" >/dev/null
    rm -f "$cov"/*.profraw
    objects=()
    for t in "${targets[@]}"; do
        LLVM_PROFILE_FILE="$cov/$t.profraw" "$cov/fuzz/${t}_replay" "$work/$t/corpus" \
            >/dev/null 2>&1 || status=1
        if [ ${#objects[@]} = 0 ]; then
            objects=("$cov/fuzz/${t}_replay")
        else
            objects+=(-object "$cov/fuzz/${t}_replay")
        fi
    done
    llvm-profdata merge -o "$cov/all.profdata" "$cov"/*.profraw
    echo "reader/src covered by the corpora:"
    # Each binary has its own LLVMFuzzerTestOneInput; llvm-cov notes the clash
    # once, and it concerns none of the reader's lines.
    llvm-cov report "${objects[@]}" -instr-profile="$cov/all.profdata" \
        "$root"/reader/src/*.cpp 2>&1 | grep -v 'functions have mismatched data' | sed 's/^/    /'
fi
exit $status
