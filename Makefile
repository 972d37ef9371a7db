# The two set-up commands (see README.md): `make run` and `make test`. `make bench` runs the benchmarks.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test test-lto test-tsan bench build deps configure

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
test-lto: deps
	cmake -S . -B build-lto -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLKARO_LTO=ON $(CMAKE_FLAGS)
	cmake --build build-lto -j $(JOBS)
	cd build-lto && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -LE e2e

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
