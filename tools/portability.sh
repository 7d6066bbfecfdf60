#!/usr/bin/env bash
# Builds xmlmin and runs its test suite on every platform of the portability
# matrix, one build tree per target under build/portability/<target>:
#
#     tools/portability.sh [--targets T1,T2,...] [--jobs N] [--list]
#
#   gcc             x86-64, gcc, warnings as errors
#   clang           x86-64, clang, warnings as errors
#   no-simd         x86-64 without the SIMD bodies (XMLMIN_NO_SIMD), as they
#                   ship where no vector unit is known
#   portable-input  x86-64, every stream read through the C library's
#                   unlocked getc (XMLMIN_PORTABLE_INPUT), as on C libraries
#                   other than glibc
#   i686            32-bit x86 (cross compiler; the kernel runs the programs)
#   aarch64         64-bit Arm under qemu-user
#   s390x           big-endian IBM Z under qemu-user
#   mingw           64-bit Windows (MinGW-w64) under wine
#   musl            x86-64 with musl in place of the GNU C library (static
#                   programs, Debian's musl-tools), where the reader must take
#                   the stream's buffer through musl's access functions
#   msvc-syntax     the reader and the program as the Microsoft compiler sees
#                   them: its predefined macros, its language extensions and
#                   no GNU ones, checked by clang against the MinGW-w64
#                   headers (compiled, not linked; no such compiler runs here)
#
# Every target builds with warnings as errors. no-simd, portable-input and
# musl leave out the package tests, whose consumer projects build the library
# afresh in its default configuration. The cross targets build
# GoogleTest for themselves from Debian's source package. The toolchains the
# chosen targets need are installed first (as root with apt-get) or named.
# Prints one line per target, PASS or FAIL with the counts of its
# tests, and a summary; the full logs stay in each target's directory. The
# exit status is 1 if any target failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

# A new target: its name here and in the list above, its toolchain file in
# toolchain_of or its configure options in options_of, and the packages it
# needs beyond the tests' as portability_<name> in tools/install-deps.sh.
all_targets=(gcc clang no-simd portable-input i686 aarch64 s390x mingw musl msvc-syntax)
targets=("${all_targets[@]}")
jobs=$(nproc)

usage() {
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
    exit 2
}

while [ $# -gt 0 ]; do
    case $1 in
        --targets)
            [ $# -ge 2 ] || usage
            IFS=, read -r -a targets <<<"$2"
            shift 2
            ;;
        --targets=*)
            IFS=, read -r -a targets <<<"${1#--targets=}"
            shift
            ;;
        --jobs)
            [ $# -ge 2 ] || usage
            jobs=$2
            shift 2
            ;;
        --list)
            echo "${all_targets[*]}"
            exit 0
            ;;
        *) usage ;;
    esac
done
for t in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $t "* ]] || {
        echo "portability: unknown target '$t' (targets: ${all_targets[*]})" >&2
        exit 2
    }
done

# The packages of the chosen targets: group portability-<target> of
# tools/install-deps.sh (the tests' packages, and the target's own if any).
groups=(test)
for t in "${targets[@]}"; do
    groups+=("portability-$t")
done
tools/install-deps.sh "${groups[@]}" || exit 1

base=$root/build/portability
mkdir -p "$base"

# Each target's toolchain file (none for the native ones) and configure options.
toolchain_of() {
    case $1 in
        i686) echo "$root/cmake/toolchains/i686-linux-gnu.cmake" ;;
        aarch64) echo "$root/cmake/toolchains/aarch64-linux-gnu.cmake" ;;
        s390x) echo "$root/cmake/toolchains/s390x-linux-gnu.cmake" ;;
        mingw) echo "$root/cmake/toolchains/x86_64-w64-mingw32.cmake" ;;
        musl) echo "$root/cmake/toolchains/x86_64-linux-musl.cmake" ;;
    esac
}

options_of() {
    case $1 in
        clang) echo "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++" ;;
        no-simd) echo "-DCMAKE_CXX_FLAGS=-DXMLMIN_NO_SIMD" ;;
        portable-input) echo "-DCMAKE_CXX_FLAGS=-DXMLMIN_PORTABLE_INPUT" ;;
    esac
}

# GoogleTest from Debian's sources, built and installed for a cross target.
build_gtest() {
    local dir=$1 toolchain=$2
    [ -f "$dir/gtest/.built" ] && return 0
    rm -rf "$dir/gtest" "$dir/gtest-build"
    cmake -S /usr/src/googletest -B "$dir/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -DCMAKE_INSTALL_PREFIX="$dir/gtest" &&
        cmake --build "$dir/gtest-build" -j "$jobs" &&
        cmake --install "$dir/gtest-build" &&
        touch "$dir/gtest/.built"
}

# The sources as the Microsoft compiler sees them. The system headers are
# MinGW-w64's, which want the GNU macros; the project's own code is then read
# with _MSC_VER and without __GNUC__ and __clang__, so that every compiler
# branch of the portable helpers is the Microsoft one, and in the compiler's
# Microsoft mode, where GNU extensions are errors. One "test" per source.
msvc_syntax() {
    local dir=$1 passed=0 failed=0 f
    # The C++ library's math.h, as in a Microsoft build, declares isfinite and
    # signbit as functions, not as MinGW-w64's macros of GNU builtins.
    local headers=(stdint.h stddef.h stdio.h stdlib.h string.h math.h float.h errno.h io.h
                   intrin.h emmintrin.h)
    local cxx
    cxx=$(printf '%s\n' /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ | sort -V | tail -1)
    for f in reader/src/*.cpp app/*.cpp; do
        local wrapper
        wrapper=$dir/$(basename "$f")
        {
            printf '#include <%s>\n' "${headers[@]}"
            # The infinities as Microsoft's math.h spells them, not as GNU builtins.
            printf '#undef %s\n' INFINITY NAN HUGE_VAL HUGE_VALF HUGE_VALL
            printf '#define INFINITY ((float)(1e+300 * 1e+300))\n'
            printf '#define NAN (-(float)(INFINITY * 0.0F))\n'
            printf '#define HUGE_VAL%s ((%s)INFINITY)\n' '' double F float L 'long double'
            printf '#undef __clang__\n#undef __GNUC__\n#undef __forceinline\n'
            printf '#define _MSC_VER 1930\n#include "%s"\n' "$root/$f"
        } >"$wrapper"
        # Microsoft's compiler of 2022. The C++ library's configuration wants
        # to know that GNU extensions are off (__STRICT_ANSI__).
        # Exceptions off, as the reader and profiles are built: the C++ face's
        # own standard headers are MinGW's here, which take no _MSC_VER.
        local compile=(clang++ --target=x86_64-w64-mingw32 -fms-compatibility -fms-extensions
                       -fms-compatibility-version=19.30 -D__STRICT_ANSI__ -fno-exceptions
                       -std=c++17 -D__GNUC__=4 -D__GNUC_MINOR__=2
                       -isystem "$cxx" -isystem "$cxx/x86_64-w64-mingw32"
                       -isystem /usr/x86_64-w64-mingw32/include -I"$root/reader/include"
                       -I"$root/reader/src")
        # clang takes GNU attributes and builtins even in this mode, so the
        # project's lines, once preprocessed, must not hold any.
        local gnu
        gnu=$("${compile[@]}" -E "$wrapper" | awk -v root="$root/" '
            /^# [0-9]+ "/ { file = $3; gsub(/"/, "", file); next }
            index(file, root) == 1 && /__attribute__|__builtin_|__extension__|__typeof__|__asm__/')
        if "${compile[@]}" -fsyntax-only -Wall -Wextra -Wvla -Wgnu -Wc++20-designator \
            -Wno-builtin-macro-redefined -Werror "$wrapper" && [ -z "$gnu" ]; then
            passed=$((passed + 1))
        else
            echo "msvc-syntax: $f rejected${gnu:+; GNU-only: $gnu}" >&2
            failed=$((failed + 1))
        fi
    done
    local status=PASS
    [ $failed = 0 ] || status=FAIL
    echo "$status $passed $failed 0" >"$dir/result"
}

# run_target NAME: configures, builds and tests one target; its results go
# to $dir/result as "STATUS PASSED FAILED SKIPPED DETAIL".
run_target() {
    local t=$1 dir=$base/$1
    mkdir -p "$dir"
    if [ "$t" = msvc-syntax ]; then
        msvc_syntax "$dir" >"$dir/log" 2>&1
        return
    fi
    local log=$dir/log toolchain
    toolchain=$(toolchain_of "$t")
    : >"$log"
    rm -f "$dir/ctest.log" "$dir/build/Testing/Temporary/LastTest.log"
    local configure=(cmake -S "$root" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
                     -DXMLMIN_WERROR=ON -DXMLMIN_BUILD_TESTS=ON)
    # shellcheck disable=SC2207
    configure+=($(options_of "$t"))
    if [ -n "$toolchain" ]; then
        echo "== GoogleTest for $t" >>"$log"
        if ! build_gtest "$dir" "$toolchain" >>"$log" 2>&1; then
            echo "FAIL 0 0 0 GoogleTest did not build" >"$dir/result"
            return
        fi
        configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$dir/gtest")
    fi
    local build=(cmake --build "$dir/build" -j "$jobs")
    local test=(ctest --test-dir "$dir/build" -j "$jobs" --output-on-failure)
    case $t in
        no-simd | portable-input | musl)
            # The package tests build the library afresh in its default
            # configuration with the host's compilers, the one the gcc
            # target tests.
            test+=(-LE '^package$')
            ;;
    esac
    if [ "$t" = mingw ]; then
        # Now and then wine fails to start a program while others start (no
        # output at all, status 1): a failed test runs once more, which a
        # fault of the project's own fails again.
        test+=(--repeat until-pass:2)
        # A wine configuration of its own, made once, outside the user's.
        export WINEPREFIX=$dir/wine WINEDEBUG=-all
        [ -d "$WINEPREFIX" ] || wineboot --init >>"$log" 2>&1
    fi
    rm -f "$dir/build/CMakeCache.txt"
    echo "== configure" >>"$log"
    if ! "${configure[@]}" >>"$log" 2>&1; then
        echo "FAIL 0 0 0 configure failed" >"$dir/result"
        return
    fi
    echo "== build" >>"$log"
    if ! "${build[@]}" >>"$log" 2>&1; then
        echo "FAIL 0 0 0 build failed" >"$dir/result"
        return
    fi
    echo "== test" >>"$log"
    "${test[@]}" >"$dir/ctest.log" 2>&1
    local status=$?
    cat "$dir/ctest.log" >>"$log"
    [ "$t" = mingw ] && wineserver -k 2>/dev/null
    local total failed skipped passed
    total=$(sed -n 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' \
        "$dir/ctest.log")
    failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' \
        "$dir/ctest.log")
    skipped=$(grep -c -E '^[[:space:]]*[0-9]+ - .*\((Skipped|Disabled)\)' "$dir/ctest.log")
    if [ -z "$total" ]; then
        echo "FAIL 0 0 0 no test ran" >"$dir/result"
        return
    fi
    passed=$((total - failed - skipped))
    if [ $status = 0 ] && [ "$failed" = 0 ]; then
        echo "PASS $passed $failed $skipped" >"$dir/result"
    else
        echo "FAIL $passed $failed $skipped" >"$dir/result"
    fi
}

failures=0
summary=()
for t in "${targets[@]}"; do
    start=$(date +%s)
    run_target "$t"
    seconds=$(($(date +%s) - start))
    read -r status passed failed skipped detail <"$base/$t/result"
    line=$(printf '%-4s %-15s %4d passed %3d failed %3d skipped %5d s' "$status" "$t" \
        "$passed" "$failed" "$skipped" "$seconds")
    [ -n "$detail" ] && line+="  ($detail)"
    echo "$line"
    # What did not run, and why: each reason a skipped test gave, with the
    # number of tests that gave it (GoogleTest prints it below "Skipped", the
    # placeholders of tests that cannot apply after "skipped: ").
    awk 'FNR == NR { if (/\((Skipped|Disabled)\)/) skip[$3] = 1; next }
         /^[0-9]+\/[0-9]+ Test: / { want = ($3 in skip); next }
         want && /^skipped: / { reasons[substr($0, 10)]++; want = 0; next }
         want && /: Skipped$/ { getline; reasons[$0]++; want = 0; next }
         END { for (r in reasons) printf "     %3d skipped: %s\n", reasons[r], r }' \
        "$base/$t/ctest.log" "$base/$t/build/Testing/Temporary/LastTest.log" 2>/dev/null | sort -k3
    if [ "$status" = FAIL ]; then
        failures=$((failures + 1))
        grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess|Not Run)' \
            "$base/$t/ctest.log" 2>/dev/null | sed 's/^/     /' | head -20
        echo "     log: build/portability/$t/log"
    fi
    summary+=("$t:$status")
done
echo "portability: ${#targets[@]} targets, $((${#targets[@]} - failures)) passed," \
    "$failures failed (${summary[*]})"
[ $failures = 0 ]
