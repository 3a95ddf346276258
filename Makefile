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

# Fuzzing of the header readers (clang's libFuzzer with the sanitizers), each target for
# FUZZ_SECONDS over a seed corpus written from the test fixtures; findings land in build/fuzz/findings.
FUZZ_SECONDS ?= 60
FUZZERS       = fits_reader xisf_reader

$(BUILD_FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF $(CMAKE_FLAGS)

fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target corvane_fuzzers
	rm -rf $(BUILD_FUZZ)/corpus && $(BUILD_FUZZ)/bin/fuzz_seed_corpus $(BUILD_FUZZ)/corpus
	mkdir -p $(BUILD_FUZZ)/findings
	set -e; for f in $(FUZZERS); do \
	  $(BUILD_FUZZ)/bin/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix=$(BUILD_FUZZ)/findings/$$f- \
	    $(BUILD_FUZZ)/corpus/$$f; \
	done

clean:
	rm -rf build
