# The two commands of the README:
#   make run    installs what is missing, builds, starts the product
#   make test   installs what is missing, builds under the sanitizers, runs every test
# Others: make bench (benchmarks), make fuzz (a longer libFuzzer run).

JOBS ?= $(shell nproc)
GENERATOR := -G Ninja
LAUNCHER := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
# ccache keeps its cache outside the checkout, so a fresh clone on the same
# machine rebuilds only what changed.
export CCACHE_DIR ?= $(HOME)/.cache/tavrin-ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 5G

FUZZ_SECONDS ?= 10

.PHONY: run test deps build-release build-asan build-tsan build-fuzz test-asan test-tsan test-fuzz bench fuzz clean

deps:
	@scripts/install-deps

build/release/build.ninja: | deps
	cmake -S . -B build/release $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_SANITIZE=none

build/asan/build.ninja: | deps
	cmake -S . -B build/asan $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=address \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"

build/tsan/build.ninja: | deps
	cmake -S . -B build/tsan $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=thread \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"

build/fuzz/build.ninja: | deps
	cmake -S . -B build/fuzz $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=fuzz \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"

build-release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target TavrinWindows

build-asan: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

build-tsan: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target concurrent_tests

build-fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets

run: build-release
	build/release/bin/TavrinWindows

test-asan: build-asan
	cd build/asan && ctest --output-on-failure -j $(JOBS) -LE fuzz

test-tsan: build-tsan
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L concurrent

test-fuzz: build-fuzz
	cd build/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j $(JOBS) -L fuzz

test: test-asan test-tsan test-fuzz

bench: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# A longer fuzz run of every target: make fuzz FUZZ_SECONDS=300
fuzz: build-fuzz
	cd build/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -L fuzz

clean:
	rm -rf build
