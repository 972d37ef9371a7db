# The two set-up commands (see README.md): `make run` and `make test`. `make bench` runs the benchmarks.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test test-lto test-asan test-tsan bench build deps configure

deps:
	@tools/deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run_local $(BUILD)

test: build
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The same tests over a link-time-optimised build with the one-definition-rule check as an error
# (CI runs it after `make test`); the end-to-end tests run the same code and are left to `make test`.
# The benchmarks are left out: each links the whole game once more, and their timings are taken
# from the normal build.
test-lto: deps
	cmake -S . -B build-lto -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLKARO_LTO=ON -DVOLKARO_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-lto -j $(JOBS)
	cd build-lto && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -LE e2e

# The same tests over a build with the address and undefined-behaviour sanitizers (CI runs it after
# `make test`); any finding stops the test that made it. Known findings inside system libraries are
# listed, each with its reason, in tools/asan.supp, tools/lsan.supp and tools/ubsan.supp.
# Light optimisation and line tables only: the build stays quick and small, and reports still name
# file and line. A failed test runs once more: on a loaded machine the leak checker's own tracer
# thread can crash at exit while the software GL driver's threads wind down ("Tracer caught
# signal 11" after a passed test); a finding in our code fails both runs. The two unshaded GPU
# skinning cases are left out here: run by ctest, the leak checker's tracer crashes at their exit
# every time, inside the driver's threads, after the test passed (run alone they pass; they run in
# `make test` and `make test-lto` as everywhere else).
ASAN_FLAGS := -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0:suppressions=$(CURDIR)/tools/asan.supp \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tools/ubsan.supp
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" -DCMAKE_C_FLAGS="$(ASAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(ASAN_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(ASAN_FLAGS)" \
	  -DVOLKARO_TEST_TIME_FACTOR=3 -DVOLKARO_BENCH=OFF $(CMAKE_FLAGS)
	$(ASAN_ENV) cmake --build build-asan -j $(JOBS)
	cd build-asan && $(ASAN_ENV) SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VOLKARO_TEST_TIMEOUT_SCALE=3 \
	  ctest --output-on-failure -j $(JOBS) --timeout 1200 -L '^(engine|common|scripts|server|tools)$$' \
	  --repeat until-pass:2 -E '^Variants/GpuSkinning\.MatchesCpuSkinning/[48]InfluencesUnshaded'

# The room server under the thread sanitizer: the server program alone in a build of its own,
# driven by the normal build's stress test of the server's threads, which fails on any race the
# sanitizer reports. Not part of CI (a second build of the server); run it after changing what
# the server's threads share.
test-tsan: build
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLKARO_TSAN=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target volkaro-server
	cd $(BUILD) && TSAN_OPTIONS="exitcode=66" VOLKARO_STRESS_SERVER=$(CURDIR)/build-tsan/volkaro-server \
	  ./tests/test_server --gtest_filter='RoomThreads.*'

bench: build
	cmake --build $(BUILD) --target bench
