# Thin wrapper over the CMake presets; see README.md.
.PHONY: all build run test asan package bench fuzz stress coverage clean

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

run:
	cmake --preset dev
	cmake --build --preset dev --target profiles
	./build/dev/profiles nimbo.xml

test:
	cmake --workflow --preset dev

asan:
	cmake --workflow --preset asan

# A Debian package of an optimised build and a source archive, both in
# build/package/packages.
package:
	cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DXMLMIN_BUILD_TESTS=OFF
	cmake --build build/package
	cd build/package && cpack && cpack --config CPackSourceConfig.cmake

# Throughput against other XML parsers, instruction counts and
# micro-benchmarks; results in bench/results. Options: bench/run.py --help.
bench:
	python3 bench/run.py $(BENCH_ARGS)

# Every fuzz target for FUZZ_SECONDS (each, in parallel; clang), then the
# executions, coverage and findings per target.
FUZZ_SECONDS ?= 600
fuzz:
	fuzz/run.sh $(FUZZ_SECONDS)

# GiB-sized hostile inputs piped through an optimised profiles: time and peak
# memory per case.
stress:
	cmake --preset release
	cmake --build --preset release --target profiles stress_generate stress_measure
	tests/stress/run.sh full build/release/profiles \
	    build/release/tests/stress/stress_generate build/release/tests/stress/stress_measure

# Line and branch coverage of reader/src and app by the tests (gcovr).
coverage:
	tools/check.sh coverage

clean:
	rm -rf build
