# The two commands of the README: `make run` and `make test`. Both install what is missing
# (Debian packages) first.
BUILD_TEST    ?= build/test
BUILD_RELEASE ?= build/release
BUILD_FUZZ    ?= build/fuzz
JOBS          ?= $(shell nproc)
CMAKE_FLAGS   ?=

export CCACHE_SLOPPINESS = pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_DIR ?= $(CURDIR)/.ccache

.PHONY: deps test run build release bench fuzz clean

deps:
	@./scripts/install-deps.sh

$(BUILD_TEST)/build.ninja:
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)

test: build
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

$(BUILD_RELEASE)/build.ninja:
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF $(CMAKE_FLAGS)

release: deps $(BUILD_RELEASE)/build.ninja
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: release
	$(BUILD_RELEASE)/bin/corvane

bench: release
	@for b in $(BUILD_RELEASE)/bin/bench_*; do [ -x "$$b" ] && "$$b" || true; done

clean:
	rm -rf build
