# The two commands of the README: `make run` and `make test`. Both install what is missing
# (Debian packages) first.
BUILD_TEST    ?= build/test
BUILD_RELEASE ?= build/release
BUILD_FUZZ    ?= build/fuzz
JOBS          ?= $(shell nproc)
# The tests spend most of their time waiting on their helper processes and on the disk, so twice as
# many run at once as there are compile jobs; the heavy ones count for more (see tests/CMakeLists.txt).
CTEST_JOBS    ?= $(shell expr 2 \* $(JOBS))
CMAKE_FLAGS   ?=

export CCACHE_SLOPPINESS = pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_DIR ?= $(CURDIR)/.ccache

.PHONY: deps test run build release bench fuzz check-windows clean audit

deps:
	@./scripts/install-deps.sh

$(BUILD_TEST)/build.ninja:
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)

test: build
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(CTEST_JOBS)

# Windows-only code compiled (syntax, types, warnings) by the MinGW-w64 cross compiler, with the
# definitions of the test build's configuration; see cmake/check_windows.cmake.
check-windows: deps $(BUILD_TEST)/build.ninja
	JOBS=$(JOBS) cmake --build $(BUILD_TEST) --target check_windows

$(BUILD_RELEASE)/build.ninja:
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF $(CMAKE_FLAGS)

release: deps $(BUILD_RELEASE)/build.ninja
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: release
	$(BUILD_RELEASE)/bin/corvane

bench: release
	@for b in $(BUILD_RELEASE)/bin/bench_*; do [ -x "$$b" ] && "$$b" || true; done

# The acceptance audit of the release build in English and German; pictures in build/audit.
# Only the program itself is built for it. AUDIT_BUILD=$(BUILD_TEST) audits the test build's program.
AUDIT_BUILD ?= $(BUILD_RELEASE)
audit: deps $(AUDIT_BUILD)/build.ninja
	cmake --build $(AUDIT_BUILD) -j $(JOBS) --target corvane
	./scripts/audit.sh $(AUDIT_BUILD)/bin/corvane build/audit

# Fuzzing of the readers of outside files (clang's libFuzzer with the sanitizers): each target runs
# FUZZ_JOBS jobs at once (one per core by default), each for FUZZ_SECONDS, over a seed corpus
# written from the test fixtures and the files that once broke a reader. What the jobs find is
# kept in build/fuzz/findings, their logs in build/fuzz/logs/<target>; any finding fails the run.
# Leaks are looked for by the fuzzer after each input that allocates more than it frees; the leak
# checker's own pass at exit is left out: it runs outside any input, so it can blame none, and when
# it cannot stop the process's threads it failed a run with an empty "crash" input.
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(shell nproc)
FUZZERS       = fits_reader xisf_reader fits_image wbpp_log destination sky_cache backup_io_lines \
                manifest validate_fits backup_report stacking_output backup_inventory \
                scheduler_answers trash_ledger cleanup_checks
FUZZ_DIR      = $(abspath $(BUILD_FUZZ))

$(BUILD_FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF $(CMAKE_FLAGS)

fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target corvane_fuzzers
	rm -rf $(FUZZ_DIR)/corpus && $(FUZZ_DIR)/bin/fuzz_seed_corpus $(FUZZ_DIR)/corpus
	mkdir -p $(FUZZ_DIR)/findings
	set -e; for f in $(FUZZERS); do \
	  logs=$(FUZZ_DIR)/logs/$$f; rm -rf $$logs; mkdir -p $$logs; touch $$logs/.start; \
	  status=0; \
	  (cd $$logs && ASAN_OPTIONS=leak_check_at_exit=0$${ASAN_OPTIONS:+:$$ASAN_OPTIONS} \
	    $(FUZZ_DIR)/bin/fuzz_$$f -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	    -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/$$f- $(FUZZ_DIR)/corpus/$$f \
	    > $$logs/driver.log 2>&1) || status=$$?; \
	  found=$$(find $(FUZZ_DIR)/findings -name "$$f-*" -newer $$logs/.start | wc -l); \
	  runs=$$(cat $$logs/fuzz-*.log 2>/dev/null | awk '/^stat::number_of_executed_units:/ {n += $$2} END {print n + 0}'); \
	  echo "fuzz_$$f: $$runs executions in $(FUZZ_JOBS) jobs of $(FUZZ_SECONDS) s, $$found findings, exit $$status"; \
	  if [ "$$found" -ne 0 ] || [ "$$status" -ne 0 ]; then \
	    find $(FUZZ_DIR)/findings -name "$$f-*" -newer $$logs/.start; \
	    for log in $$(grep -l -E "ERROR: (libFuzzer|[A-Za-z]+Sanitizer)|Sanitizer has encountered|runtime error" \
	                  $$logs/fuzz-*.log); do echo "== $$log"; tail -n 25 $$log; done; \
	    exit 1; \
	  fi; \
	done

clean:
	rm -rf build
