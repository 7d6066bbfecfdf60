#!/usr/bin/env bash
# Whole-program fault tests of profiles, one mode per CTest entry:
#
#     run.sh MODE PROFILES SHIM DOCUMENT WORKDIR
#
#   out_of_memory   every allocation from the N-th on fails, and only the N-th
#                   fails, for each N up to past the last one: never a crash;
#                   status 1 with one line on stderr, or the full output
#   read_error      reading fails at each byte offset of DOCUMENT: the lines
#                   of the part before the offset, then "cannot read", status 1
#   unreadable      a file without read permission (as an unprivileged user
#                   when run as root): "cannot open", status 1
#
# SHIM is the preloaded fault library built from fault_shim.c. EMULATOR, when
# set, is the command (words split at blanks) that runs the programs of a
# cross build.
set -u
mode=$1 profiles=$2 shim=$3 document=$4 work=$5
read -r -a emulator <<<"${EMULATOR:-}"
# qemu-user hands its environment to the program it runs, but the host's
# loader would first try to preload the target's library into qemu itself; so
# qemu is told to set the variable for the program alone. The i686 build's
# start script takes the same option, for the same reason.
preload=()
case ${emulator[0]:-} in
*qemu-* | */i686-linux-gnu-run.sh) preload=(-E "LD_PRELOAD=$shim") ;;
esac
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cp "$document" nimbo.xml
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The program, through the emulator of a cross build.
program() { "${emulator[@]}" "$profiles" "$@"; }

# run OUT ERR [VAR=VALUE...]: profiles on nimbo.xml with the shim; sets $status.
run() {
    local out=$1 err=$2
    shift 2
    if [ ${#preload[@]} != 0 ]; then
        env "$@" "${emulator[0]}" "${preload[@]}" "${emulator[@]:1}" "$profiles" nimbo.xml \
            >"$out" 2>"$err"
    else
        env "$@" LD_PRELOAD="$shim" "${emulator[@]}" "$profiles" nimbo.xml >"$out" 2>"$err"
    fi
    status=$?
}

program nimbo.xml >expected.out 2>expected.err || fail "profiles fails without faults"

case $mode in
out_of_memory)
    # The number of allocations of a whole run bounds the sweep.
    saw_oom=0
    for variable in FAULT_MALLOC_FAIL_FROM FAULT_MALLOC_FAIL_ONLY; do
        clean=0
        for n in $(seq 1 200); do
            run got.out got.err "$variable=$n"
            if [ "$status" -ge 2 ]; then
                fail "$variable=$n: status $status (crash?)"; cat got.err >&2; continue
            fi
            if [ "$status" = 0 ]; then
                cmp -s got.out expected.out || fail "$variable=$n: status 0 with other output"
                [ -s got.err ] && fail "$variable=$n: status 0 with: $(cat got.err)"
                clean=$((clean + 1))
                # Once a few runs in a row succeed, later N change nothing.
                [ $clean -ge 8 ] && break
                continue
            fi
            clean=0
            lines=$(wc -l <got.err)
            message=$(cat got.err)
            [ "$lines" = 1 ] || fail "$variable=$n: $lines lines on stderr: $message"
            case $message in
            "profiles: out of memory")
                saw_oom=1
                [ -s got.out ] && fail "$variable=$n: output despite out of memory" ;;
            "profiles: cannot open nimbo.xml: Cannot allocate memory") ;;
            "profiles: write error: Cannot allocate memory") ;;
            *) fail "$variable=$n: unexpected message: $message" ;;
            esac
        done
        [ $clean -ge 8 ] || fail "$variable: no complete run even with 200 allocations"
    done
    [ $saw_oom = 1 ] || fail "no run reported 'profiles: out of memory'"
    ;;
read_error)
    size=$(wc -c <nimbo.xml)
    for k in $(seq 0 "$size"); do
        head -c "$k" "$document" >part.xml
        program part.xml >part.out 2>/dev/null
        run got.out got.err FAULT_READ_FAIL_AT="$k"
        [ "$status" = 1 ] || fail "read fails at $k: status $status"
        cmp -s got.out part.out || fail "read fails at $k: output differs from the first $k bytes'"
        [ "$(cat got.err)" = "profiles: cannot read nimbo.xml: Input/output error" ] ||
            fail "read fails at $k: stderr: $(cat got.err)"
    done
    # A failure past the end is never met.
    run got.out got.err FAULT_READ_FAIL_AT=$((size + 1))
    [ "$status" = 0 ] && cmp -s got.out expected.out && [ ! -s got.err ] ||
        fail "read failing past the end: status $status"
    ;;
unreadable)
    chmod 000 nimbo.xml
    if [ "$(id -u)" = 0 ]; then
        # Root reads anything; drop to an unprivileged user for this one run.
        if ! command -v setpriv >/dev/null; then
            echo "setpriv not found; skipped"
            exit 77
        fi
        chmod 755 "$work"
        setpriv --reuid=nobody --regid=nogroup --clear-groups "${emulator[@]}" "$profiles" \
            nimbo.xml >got.out 2>got.err
    else
        program nimbo.xml >got.out 2>got.err
    fi
    status=$?
    [ "$status" = 1 ] || fail "unreadable file: status $status"
    [ -s got.out ] && fail "unreadable file: output"
    [ "$(cat got.err)" = "profiles: cannot open nimbo.xml: Permission denied" ] ||
        fail "unreadable file: stderr: $(cat got.err)"
    chmod 644 nimbo.xml
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

if [ $failures != 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "$mode: passed"
