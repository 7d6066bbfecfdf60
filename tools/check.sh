#!/usr/bin/env bash
# Sanitizer builds, valgrind, static analysis and coverage, one mode a call:
#
#     tools/check.sh MODE
#
#   release     every test over the optimised build (the release preset's
#               workflow)
#   asan-gcc    gcc, AddressSanitizer + UndefinedBehaviorSanitizer: the asan
#               preset's workflow (what `make asan` runs)
#   asan-clang  clang, address + undefined + implicit-integer-truncation, all
#               fatal, in build/check-clang; every test
#   valgrind    memcheck (leaks included) over the plain dev build: the unit
#               test binaries, the fuzz replays and profiles on every fixture
#   tidy        clang-tidy (the checks of .clang-tidy: bugprone, clang-analyzer,
#               cert) on reader/src and app
#   cppcheck    cppcheck (warning, style, performance, portability) on
#               reader/src and app
#   coverage    line and branch coverage of reader/src and app by the tests
#               (gcc --coverage, gcovr; installs Debian's gcovr when missing)
#   all         every mode but coverage
#
# Each mode prints its findings and exits 1 if there are any. valgrind and
# tidy use the build tree of `make test` (build/dev), or CHECK_DEV_BUILD.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

# The plain Debug build that `make test` makes, unless CHECK_DEV_BUILD names
# another directory; compile commands are kept for clang-tidy.
dev=$(realpath -m "${CHECK_DEV_BUILD:-build/dev}")
configure_dev() {
    cmake -S . -B "$dev" -DCMAKE_BUILD_TYPE=Debug -DXMLMIN_BUILD_TESTS=ON \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    cmake --build "$dev" -j "$jobs" >/dev/null
}

release() {
    cmake --workflow --preset release
}

asan_gcc() {
    cmake --workflow --preset asan
}

asan_clang() {
    local dir=build/check-clang
    local flags="-fsanitize=address,undefined,implicit-integer-truncation"
    flags+=" -fno-sanitize-recover=all -fno-omit-frame-pointer"
    rm -f $dir/CMakeCache.txt
    cmake -S . -B $dir -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DXMLMIN_SANITIZE=ON -DXMLMIN_BUILD_TESTS=ON \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize-link-c++-runtime -Wl,--no-as-needed -lstdc++" \
        >/dev/null
    # The check of callback function types lives in the C++ part of the run
    # time, which C programs linking the reader then need as well.
    cmake --build $dir -j "$jobs" >/dev/null
    # Any report ends the process that made it; halt_on_error keeps it so.
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
        ctest --test-dir $dir -j "$jobs" --output-on-failure
}

valgrind_memcheck() {
    command -v valgrind >/dev/null || { echo "valgrind not found" >&2; return 1; }
    configure_dev
    local dir=$dev log=$dev/valgrind
    rm -rf $log && mkdir -p $log
    local vg=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
              --suppressions="$root/tools/valgrind.supp"
              --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
              --track-fds=no --quiet)
    local failures=0 runs=0
    run() { # run NAME COMMAND...: one run under memcheck, its report in $log/NAME.log
        local name=$1 status=0
        shift
        runs=$((runs + 1))
        "${vg[@]}" --log-file="$log/$name.log" "$@" >"$log/$name.out" 2>&1 ||
            status=$?
        # The programs' own statuses are checked by the ordinary tests; here
        # only memcheck's report counts (quiet: empty when clean).
        if [ $status = 99 ] || [ -s "$log/$name.log" ]; then
            echo "valgrind: findings in $name:" >&2
            sed 's/^/    /' "$log/$name.log" | head -40 >&2
            failures=$((failures + 1))
        fi
    }
    # Valgrind runs x87 arithmetic in double precision and saturates instead
    # of overflowing, so a real with an exponent in the thousands takes all
    # of its steps: such inputs, and the tests of exact extended results, are
    # left to the sanitizer builds, as are the comparisons of the real reader
    # with its old 32-bit form, which are bit for bit in extended precision
    # and whose wrapped exponents take billions of steps there. Death tests
    # end processes with memory in use on purpose.
    local filter='-*DeathTest*:*RealReader*:UnwrappedValues.Wrapped*'
    run unit_tests $dir/tests/xmlmin_tests --gtest_brief=1 --gtest_filter="$filter"
    run unit_tests_portable $dir/tests/xmlmin_tests_portable --gtest_brief=1 \
        --gtest_filter="$filter"
    # Likewise integer runs longer than 19 digits, which the number target
    # checks against their exact sum in extended precision.
    local t inputs
    for t in fuzz_stream fuzz_get fuzz_numbers fuzz_nested; do
        mapfile -t inputs < <(find fuzz/corpus/$t fuzz/regressions/$t -type f ! -name '.*' \
            2>/dev/null | sort | xargs -r grep -a -L -E '[eE]-?[0-9]{4}|[0-9]{20}')
        run "$t" $dir/fuzz/${t}_replay "${inputs[@]}"
    done
    local work=$dir/valgrind/cases
    mkdir -p $work
    local profiles
    profiles=$dir/profiles
    cd $work
    for xml in "$root"/nimbo.xml "$root"/tests/cases/*.xml "$root"/tests/faults/document.xml; do
        grep -q -a -E '[eE]-?[0-9]{4}' "$xml" && continue
        cp "$xml" nimbo.xml
        run "profiles_$(basename "$xml" .xml)" "$profiles" nimbo.xml
    done
    run profiles_directory "$profiles" "$root/tests"
    cd "$root"
    echo "valgrind: $runs runs, $failures with findings"
    [ $failures = 0 ]
}

tidy() {
    configure_dev
    local out=$dev/clang-tidy.txt
    local file status failed=0
    : >$out
    # One file a run: when clang-tidy itself fails (it has crashed on a run
    # over many files), that file fails the step rather than passing unread.
    for file in reader/src/*.cpp app/*.cpp; do
        status=0
        clang-tidy -p "$dev" --quiet "$file" >>$out 2>/dev/null || status=$?
        if [ "$status" != 0 ]; then
            echo "$file: clang-tidy exited with status $status" >>$out
            failed=$((failed + 1))
        fi
    done
    local count
    count=$(grep -c 'warning:\|error:' $out || true)
    cat $out
    echo "clang-tidy: $count findings in reader/src and app, $failed files not checked"
    [ "$count" = 0 ] && [ "$failed" = 0 ]
}

cppcheck_run() {
    command -v cppcheck >/dev/null || { echo "cppcheck not found" >&2; return 1; }
    local out=build/cppcheck.txt status=0
    mkdir -p build
    cppcheck --quiet --std=c++17 --language=c++ --enable=warning,style,performance,portability \
        --inline-suppr --suppress=missingIncludeSystem -I reader/include -I reader/src -I app \
        -D__GLIBC__ -D__x86_64__ -D__SSE2__ -D__GNUC__ \
        --template='{file}:{line}: {severity} ({id}): {message}' reader/src app 2>$out ||
        status=$?
    cat $out
    local count
    count=$(grep -c ': \(error\|warning\|style\|performance\|portability\) ' $out || true)
    echo "cppcheck: $count findings in reader/src and app"
    # Findings alone leave the exit status 0; anything else means it failed.
    [ "$status" = 0 ] || echo "cppcheck exited with status $status"
    [ "$count" = 0 ] && [ "$status" = 0 ]
}

coverage() {
    if ! command -v gcovr >/dev/null; then
        if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
            apt-get update -qq && apt-get install -y -qq --no-install-recommends gcovr >/dev/null
        else
            echo "gcovr not found (Debian: apt-get install gcovr)" >&2
            return 1
        fi
    fi
    local dir=build/coverage
    rm -rf $dir
    cmake -S . -B $dir -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
        -DXMLMIN_BUILD_TESTS=ON -DCMAKE_C_FLAGS=--coverage -DCMAKE_CXX_FLAGS=--coverage \
        -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \
        -DCMAKE_MODULE_LINKER_FLAGS=--coverage >/dev/null
    cmake --build $dir -j "$jobs" >/dev/null
    # Two fault tests cannot run instrumented: the counters are written at
    # exit with malloc (which those runs make fail) and as the user running
    # (which one run is not allowed to be).
    ctest --test-dir $dir -j "$jobs" --output-on-failure \
        -E '^faults[.](out_of_memory|unreadable)$' >/dev/null || {
        echo "coverage: tests failed" >&2
        return 1
    }
    # The fuzz replays compile the reader into themselves; count the
    # library and the program only, as users build them.
    local report=(gcovr -r . --object-directory $dir --filter 'reader/src/' --filter 'app/'
                  --exclude-directories "$dir/fuzz" --exclude-directories "$dir/CMakeFiles/[0-9]"
                  --exclude-unreachable-branches --exclude-throw-branches)
    echo "Line coverage:"
    "${report[@]}" --txt
    echo "Branch coverage:"
    "${report[@]}" --txt --branches --print-summary
}

mode=${1:-}
case $mode in
    release) release ;;
    asan-gcc) asan_gcc ;;
    asan-clang) asan_clang ;;
    valgrind) valgrind_memcheck ;;
    tidy) tidy ;;
    cppcheck) cppcheck_run ;;
    coverage) coverage ;;
    all)
        status=0
        for m in release asan_gcc asan_clang valgrind_memcheck tidy cppcheck_run; do
            $m || status=1
        done
        exit $status
        ;;
    *)
        sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
