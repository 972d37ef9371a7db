# The two set-up commands (see README.md): `make run` and `make test`. `make bench` runs the benchmarks.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test test-lto bench build deps configure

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

bench: build
	cmake --build $(BUILD) --target bench
