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
# Four builds (ASan, TSan, fuzz, release) of the whole tree must fit, or a
# second checkout finds the first one's objects evicted.
export CCACHE_MAXSIZE ?= 20G
# Units built with a precompiled header are cached only with these: ccache
# cannot see the macros and time stamps inside a .gch, and the header the
# build makes is newer than its own .gch's inputs on a fresh clone.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

# The sanitizer and fuzz builds use clang 19: with its precompiled headers it
# compiles our Asio- and GoogleTest-heavy units in a third to a half of GCC
# 12's processor time, which keeps a cold make test on two cores inside CI's
# budget. (clang 16 is not enough: at -O1 it touched coroutine frames after
# they had suspended, and the runtime kit's stress tests crashed under load.)
# The release build, the one that ships, stays GCC's.
SAN_CC ?= clang-19
SAN_CXX ?= clang++-19
SAN_COMPILERS := -DCMAKE_C_COMPILER=$(SAN_CC) -DCMAKE_CXX_COMPILER=$(SAN_CXX)

FUZZ_SECONDS ?= 10
# Sanitizer builds: line tables only (-g1) are enough for the sanitizers'
# stack traces and make objects, links and the cache much smaller. The ASan
# and TSan builds skip optimising (the optimiser is a third or more of an
# instrumented unit's compile time, and what they run waits mostly on peers
# and clocks); the fuzz build keeps -O1, where the fuzzer's coverage
# instrumentation costs little and runs fast.
SANITIZER_FLAGS ?= -O0 -g1
FUZZ_FLAGS ?= -O1 -g1
# Each ctest entry also has its own limit (TAVRIN_TEST_TIMEOUT in CMake); this
# one bounds entries that set none.
CTEST := ctest --output-on-failure --timeout 300

.PHONY: run test deps build-release build-asan build-tsan build-fuzz test-asan test-tsan test-fuzz bench fuzz clean

deps:
	@scripts/install-deps

build/release/build.ninja: | deps
	cmake -S . -B build/release $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_SANITIZE=none

build/asan/build.ninja: | deps
	cmake -S . -B build/asan $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=address $(SAN_COMPILERS) \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(SANITIZER_FLAGS)"

build/tsan/build.ninja: | deps
	cmake -S . -B build/tsan $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=thread $(SAN_COMPILERS) \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(SANITIZER_FLAGS)"

build/fuzz/build.ninja: | deps
	cmake -S . -B build/fuzz $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=fuzz $(SAN_COMPILERS) \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(FUZZ_FLAGS)" \
	  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON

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
	cd build/asan && $(CTEST) -j $(JOBS) -LE fuzz

test-tsan: build-tsan
	cd build/tsan && $(CTEST) -j $(JOBS) -L concurrent

test-fuzz: build-fuzz
	cd build/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) $(CTEST) -j $(JOBS) -L fuzz

test: test-asan test-tsan test-fuzz

bench: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && TAVRIN_SOURCE_DIR=$(CURDIR) "$$b" || exit 1; done

# A longer fuzz run of every target: make fuzz FUZZ_SECONDS=300
fuzz: build-fuzz
	cd build/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -L fuzz

clean:
	rm -rf build
