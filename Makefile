# Thin wrapper over the CMake presets; see README.md. Every target that needs
# more than CMake, make and a C++17 compiler first has tools/install-deps.sh
# install it (as root) or name it.
.PHONY: all build run test asan package bench fuzz stress coverage portability clean

DEPS = tools/install-deps.sh

all: build

build:
	cmake --preset run
	cmake --build --preset run

# Only the program: no tests, so nothing beyond the compiler is looked for.
run:
	cmake --preset run
	cmake --build --preset run --target profiles
	./build/run/profiles nimbo.xml

test:
	$(DEPS) test
	cmake --workflow --preset dev

asan:
	$(DEPS) test
	cmake --workflow --preset asan

# Debian packages (debhelper, debian/) and the source archives in
# build/package, checked by lintian and by consumers built against them.
package:
	$(DEPS) package
	tools/package.sh build/package

# Throughput against other XML parsers, instruction counts and
# micro-benchmarks; results in build/bench/results, and with BENCH_UPDATE=1
# in the committed bench/results too. Options: bench/run.py --help.
bench:
	$(DEPS) bench
	python3 bench/run.py $(if $(filter 1,$(BENCH_UPDATE)),--update-results) $(BENCH_ARGS)

# Every fuzz target for FUZZ_SECONDS (each, in parallel; clang), then the
# executions, coverage and findings per target.
FUZZ_SECONDS ?= 600
fuzz:
	$(DEPS) fuzz
	fuzz/run.sh $(FUZZ_SECONDS)

# GiB-sized hostile inputs piped through an optimised profiles: time and peak
# memory per case.
stress:
	$(DEPS) stress
	cmake --preset release
	cmake --build --preset release --target profiles stress_generate stress_measure
	tests/stress/run.sh full build/release/profiles \
	    build/release/tests/stress/stress_generate build/release/tests/stress/stress_measure

# Line and branch coverage of reader/src and app by the tests (gcovr).
coverage:
	$(DEPS) coverage
	tools/check.sh coverage

# The tests on every platform of the portability matrix: both compilers, the
# SIMD-off and portable-input builds, 32-bit x86, aarch64 and s390x under
# qemu-user, Windows under wine. One line per target and a summary; targets
# and jobs: PORTABILITY_ARGS="--targets gcc,mingw --jobs 2".
portability:
	tools/portability.sh $(PORTABILITY_ARGS)

clean:
	rm -rf build
