# The two commands of the README: `make check` and `make serve`.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
GEN     := -G Ninja

.PHONY: all deps check test test-asan bench fuzz serve clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

deps:
	scripts/install-deps.sh build mail web browser
	cd tests/e2e && npm ci --no-audit --no-fund

# The optimised build keeps assertions and leaves out debug information, which
# is most of its compile time.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVI_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2

# The sanitizer build is made by clang, with line tables only (-g1): its
# reports name file and line, it compiles in less than half the time of gcc
# with full debug information, and a second compiler's warnings are checked.
$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTOVI_SANITIZE=ON -DTOVI_WERROR=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1

# Builds and runs every test, once optimised and once under ASan + UBSan.
check: deps
	$(MAKE) test test-asan

test: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Under the sanitizers the B-tree model runs do 40,000 operations per tree
# kind instead of 200,000.
test-asan: $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  TOVI_BTREE_OPS=40000 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# Besides the benchmarks, the long form of the killed report writes: 1,000
# kills at random moments (`make check` runs 40).
bench: $(BUILD)/build.ninja
	scripts/install-deps.sh build bench
	cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DTOVI_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target db_bench btree_bench report_bench web_page \
	  web_floor tovi schedule_seed tovi_site peak_rss \
	  report_page_seed
	bench/run.sh build-bench
	cmake --build $(BUILD) -j $(JOBS) --target report_app_tests
	TOVI_KILL_COUNT=1000 $(BUILD)/tests/report_app_tests \
	  --gtest_filter=ReportFaultTest.WriteKilledAtRandomMoments

# Runs every libFuzzer target (clang, ASan + UBSan) for FUZZ_SECONDS each;
# `make check` only replays their committed corpora.
FUZZ         ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-deps.sh build fuzz
	cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTOVI_FUZZ=ON -DTOVI_WERROR=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

# Serves the site from an instance outside the source tree (INSTANCE, default
# $HOME/tovi-site) on 127.0.0.1:PORT (default 8080); see scripts/serve.sh.
serve:
	scripts/install-deps.sh build web
	$(MAKE) $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tovi \
	  $$(ninja -C $(BUILD) -t targets all | grep -q '^kesra:' && echo kesra)
	scripts/serve.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) build-bench $(FUZZ)
