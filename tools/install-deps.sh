#!/usr/bin/env bash
# Makes sure the Debian packages that a make target needs are installed.
#
#     tools/install-deps.sh GROUP... [--list]
#
# GROUP is a make target that needs more than CMake, make and a C++17
# compiler: test, bench, fuzz, coverage, stress, package, portability (or one
# target of it: portability-clang, portability-mingw, portability-musl, ...;
# see below), or ci (everything .ci/run uses). Run as root with apt-get, it
# installs what is missing and says what it installs; otherwise it prints one
# line naming the missing packages and the command that installs them, and
# exits 1. With --list it only prints the packages of the groups.
set -euo pipefail

# The tests: GoogleTest for the unit tests, pkg-config and binutils for the
# consumer and exported-name tests, libxml2 for the differential test, and
# the real documents that test reads (xkb-data's for texts with references).
# util-linux gives setpriv to the fault tests.
test=(cmake g++ make libgtest-dev pkg-config binutils libxml2-dev
      shared-mime-info iso-codes xkb-data util-linux)
# The peer parsers, Google Benchmark and callgrind.
bench=("${test[@]}" python3 libexpat1-dev libpugixml-dev libbenchmark-dev valgrind musl-tools)
# libFuzzer and the sanitizer run times come with clang.
fuzz=(cmake make clang libclang-rt-14-dev llvm)
coverage=("${test[@]}" gcovr)
stress=("${test[@]}")
# Debian's own packaging tools, lintian, and what the consumers built against
# the unpacked packages use (tools/package.sh). The build needs no root, so
# no fakeroot either.
package=(cmake g++ make pkg-config binutils dpkg-dev debhelper lintian)
# Cross compilers and emulators of the portability matrix, a group
# portability_<target> per target of tools/portability.sh that needs more
# than the tests do; `portability` is all of them. The cross targets build
# GoogleTest from its sources. 32-bit x86 takes the i686 cross compiler:
# g++-multilib cannot be installed beside the other cross compilers.
portability_clang=(clang)
portability_i686=(g++-i686-linux-gnu googletest)
portability_aarch64=(g++-aarch64-linux-gnu qemu-user googletest)
portability_s390x=(g++-s390x-linux-gnu qemu-user googletest)
portability_mingw=(g++-mingw-w64-x86-64 wine wine64 googletest)
portability_msvc_syntax=(clang g++-mingw-w64-x86-64)
# musl's headers, libraries and gcc specs, and GoogleTest's sources to build
# it for musl (tools/musl-check.sh).
portability_musl=(musl-tools musl-dev googletest)
portability=("${test[@]}")
for group in $(compgen -A variable portability_); do
    declare -n members=$group
    portability+=("${members[@]}")
    unset -n members
done
# .ci/run: the tests, both compilers' sanitizers, valgrind, static analysis,
# fuzzing and the format check.
ci=("${test[@]}" clang libclang-rt-14-dev llvm clang-format clang-tidy cppcheck valgrind
    googletest musl-tools)

list=0
wanted=()
for group in "$@"; do
    case $group in
        --list) list=1 ;;
        test | bench | fuzz | coverage | stress | package | portability | ci)
            declare -n members=$group
            wanted+=("${members[@]}")
            unset -n members
            ;;
        portability-*)
            # A target that needs nothing beyond the tests has no group.
            wanted+=("${test[@]}")
            if declare -p "${group//-/_}" >/dev/null 2>&1; then
                declare -n members=${group//-/_}
                wanted+=("${members[@]}")
                unset -n members
            fi
            ;;
        *)
            echo "install-deps: unknown group '$group' (see $0)" >&2
            exit 2
            ;;
    esac
done
[ ${#wanted[@]} -gt 0 ] || { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | sort -u)
if [ $list = 1 ]; then
    echo "${wanted[*]}"
    exit 0
fi

if ! command -v dpkg-query >/dev/null; then
    # Elsewhere the build's own checks say what is missing.
    echo "install-deps: not a Debian system; make sure these or their equivalents are installed: ${wanted[*]}" >&2
    exit 0
fi
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$p")
done
[ ${#missing[@]} = 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "missing Debian packages: ${missing[*]} (as root: apt-get install ${missing[*]})" >&2
    exit 1
fi
