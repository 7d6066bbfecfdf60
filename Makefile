# Thin wrapper over the CMake presets; see README.md.
.PHONY: all build run test asan clean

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

clean:
	rm -rf build
