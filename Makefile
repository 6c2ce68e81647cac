# The quick start: `make run` runs the benchmark, `make test` runs the tests.
# Both install what is missing, then configure and build an optimised build
# with debug info (CMake preset "default", in build/default).
PRESET ?= default
BUILD := build/$(PRESET)
BUILD_PACKAGES := cmake g++ make gzip console-data libgtest-dev libsdl2-dev libncurses-dev
TEST_PACKAGES := xvfb xauth xfonts-base x11-utils xdotool imagemagick tmux ncurses-base openbox wmctrl

.PHONY: run test build deps test-deps perf clean

run: build
	$(BUILD)/bin/quarnelo $(ARGS)

test: test-deps build
	scripts/run-tests.sh $(PRESET)

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $$(nproc)

deps:
	scripts/install-deps.sh $(BUILD_PACKAGES)

test-deps:
	scripts/install-deps.sh $(TEST_PACKAGES)

perf:
	perf/run.sh

clean:
	rm -rf build
