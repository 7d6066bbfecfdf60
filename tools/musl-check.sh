#!/usr/bin/env bash
# Builds xmlmin against musl instead of the GNU C library and runs its whole
# test suite there: static programs made with Debian's musl-tools
# (cmake/toolchains/x86_64-linux-musl.cmake), on x86-64 Linux.
#
#     tools/musl-check.sh [BUILD_DIR]     (default build/musl)
#
# GoogleTest is built for musl from Debian's googletest sources, once per
# build directory. Tests that stand in for glibc's own entry points (the
# allocation and fault tests) and those that need another library (libxml2)
# are left out by the build itself; the package tests are left out here,
# since they build their consumer projects with the host's compilers alone,
# and packaging does not depend on the C library. Prints ctest's summary (the
# full log is BUILD_DIR/ctest.log) and exits with its status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build/musl}")
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2
toolchain=$root/cmake/toolchains/x86_64-linux-musl.cmake

"$root/tools/install-deps.sh" test portability-musl

if [ ! -f "$dir/gtest/.built" ]; then
    rm -rf "$dir/gtest" "$dir/gtest-build"
    cmake -S /usr/src/googletest -B "$dir/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -DCMAKE_INSTALL_PREFIX="$dir/gtest" >/dev/null
    cmake --build "$dir/gtest-build" -j "$jobs" >/dev/null
    cmake --install "$dir/gtest-build" >/dev/null
    touch "$dir/gtest/.built"
fi

cmake -S "$root" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXMLMIN_WERROR=ON -DXMLMIN_BUILD_TESTS=ON \
    -DCMAKE_FIND_ROOT_PATH="$dir/gtest" \
    >/dev/null
cmake --build "$dir/build" -j "$jobs" >/dev/null
# No test tells the two input paths apart by their results, only by their
# speed: the reader must have taken musl's buffer access, not getc_unlocked.
if ! nm "$dir/build/profiles" | grep ' __freadptrinc$' >/dev/null; then
    echo "musl: profiles does not read through __freadptrinc: reader/src/input.h did not" \
        "recognise musl" >&2
    exit 1
fi
status=0
ctest --test-dir "$dir/build" -j "$jobs" --output-on-failure -E '^package[.]' \
    >"$dir/ctest.log" 2>&1 || status=$?
grep -E 'tests passed|^[[:space:]]*[0-9]+ - ' "$dir/ctest.log" | sed 's/^/musl: /'
exit $status
