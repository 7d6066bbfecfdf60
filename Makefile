# Thin wrapper over the CMake presets; see README.md.
.PHONY: all build run test asan package bench clean

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

run: build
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

clean:
	rm -rf build
