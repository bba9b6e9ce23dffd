# The project's front door: make run, make test, make bench.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# ON makes compiler warnings errors (CI builds so); read when a build folder is
# first configured.
SR_WERROR ?= OFF

.PHONY: all setup configure build run test bench clean fuzz test-sanitize

all: build

setup:
	@scripts/bootstrap

configure: setup
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DSR_WERROR=$(SR_WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The game and the kit server; the modules they load (the demo server, the
# video decoder) are built with them. Tests and benchmarks are not.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target smashrunner kitserver
	@scripts/run-demo $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@scripts/run-benchmarks $(BUILD)

# libFuzzer targets of the parsers (clang), FUZZ_SECONDS each, FUZZ_JOBS at once
# (half the cores unless set).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?=
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
FUZZ_FLAGS := $(SANITIZE) -fsanitize=fuzzer-no-link
# Instrumented code draws false uninitialised-use warnings from gcc.
ASAN_FLAGS := $(SANITIZE) -Wno-maybe-uninitialized
# Offscreen pictures load Mesa's software driver, which is unloaded before the
# leak check and leaves its allocations unreachable: kept loaded, only real
# leaks are reported.
SANITIZE_ENV := LD_PRELOAD=$(firstword $(wildcard /usr/lib/*/dri/swrast_dri.so)) ASAN_OPTIONS=verify_asan_link_order=0
fuzz: setup
	@test -f build-fuzz/build.ninja || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSR_FUZZ=ON -DSR_WERROR=$(SR_WERROR) \
	  -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@fuzz/run build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# the long soak, which measures memory, is left out (freed memory sits in the
# sanitizer's quarantine).
test-sanitize: setup
	@test -f build-asan/build.ninja || cmake -S . -B build-asan -G Ninja -DSR_WERROR=$(SR_WERROR) \
	  -DCMAKE_C_FLAGS="$(ASAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900 --label-exclude long

clean:
	rm -rf $(BUILD)
