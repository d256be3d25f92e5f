# Quick start: `make demo` builds and runs the example case (the program alone); `make test`
# builds and runs the tests; `make install PREFIX=...` installs; `make package` makes the
# .deb; `make validate` runs the long validation runs; `make python` installs the Python
# package.
BUILD   := build/release
SANBUILD := build/sanitize
FUZZBUILD := $(CURDIR)/build/fuzz
FUZZ_TARGETS := params image dumps script prompt probes
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release
# Tests run side by side (the real-window ones alone); the validation runs, each using every
# core, three at a time.
CTEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
VALIDATE_JOBS ?= 3

PREFIX ?= /usr/local

.PHONY: deps deps-demo deps-package build configure program demo test validate install \
	package sanitize-test fuzz bench bench-table clean python

deps:
	@scripts/install-deps.sh all

deps-demo:
	@scripts/install-deps.sh demo

deps-package:
	@scripts/install-deps.sh package

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps configure
	cmake --build $(BUILD)

# The program alone: what the demo runs.
program: deps-demo configure
	cmake --build $(BUILD) --target kestrelbay

EXAMPLE ?= channel

demo: program
	scripts/run-demo.sh $(EXAMPLE)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -LE validation -j$(CTEST_JOBS)

# The Python package into the running python3's environment (a venv when one is active),
# offline, from Debian's meson-python and pybind11.
PYTHON ?= python3
python: deps
	$(PYTHON) -m pip install --no-build-isolation --no-index .

# The program with its manual page and icons, into PREFIX (DESTDIR is honoured).
install: deps-package configure
	cmake --build $(BUILD) --target kestrelbay kb_share
	cmake --install $(BUILD) --prefix $(PREFIX)

# build/release/package/kestrelbay_VERSION_ARCH.deb
package: deps-package configure
	cmake --build $(BUILD) --target kestrelbay kb_share
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

# Long runs against published flows (cavities against Ghia et al. with their grid
# convergence, the cylinder wake) and the examples' stated numbers; Release only, about
# four minutes.
validate: build
	ctest --test-dir $(BUILD) --output-on-failure -L validation -j$(VALIDATE_JOBS)

sanitize-test: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_BUILD_BENCH=OFF
	cmake --build $(SANBUILD)
	ctest --test-dir $(SANBUILD) --output-on-failure -LE validation -j$(CTEST_JOBS)

# Each libFuzzer target for FUZZ_RUNS inputs (a million) on the seeds in fuzz/corpus (new
# inputs collect in $(FUZZBUILD)/corpus); any crash, leak or slow input fails and is kept in
# $(FUZZBUILD)/findings. FUZZ_SECONDS is a per-target backstop for slow machines: a target
# stopped by it passes (its count is printed) but is said to be short of FUZZ_RUNS. Both
# stay knobs (CI: FUZZ_SECONDS=60). ASan keeps 16 MiB of freed memory in quarantine rather
# than 256: the harnesses free little per input and the churn of a large one halved the
# rate. An ASAN_OPTIONS of the caller's own replaces that.
FUZZ_RUNS ?= 1000000
FUZZ_SECONDS ?= 600
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DKB_FUZZ=ON -DKB_BUILD_TESTS=OFF -DKB_BUILD_BENCH=OFF
	cmake --build $(FUZZBUILD)
	@mkdir -p $(FUZZBUILD)/findings
	@start=$$(date +%s); for t in $(FUZZ_TARGETS); do \
		echo "== fuzz_$$t for $(FUZZ_RUNS) runs (at most $(FUZZ_SECONDS) s)"; \
		mkdir -p $(FUZZBUILD)/corpus/$$t; \
		ASAN_OPTIONS=$${ASAN_OPTIONS:-quarantine_size_mb=16} \
		$(FUZZBUILD)/fuzz_$$t -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
			-rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix=$(FUZZBUILD)/findings/$$t- \
			$(FUZZBUILD)/corpus/$$t $(CURDIR)/fuzz/corpus/$$t 2>$(FUZZBUILD)/fuzz_$$t.log \
			|| { tail -n 60 $(FUZZBUILD)/fuzz_$$t.log; exit 1; }; \
		runs=$$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZBUILD)/fuzz_$$t.log); \
		secs=$$(sed -n 's/^stat::average_exec_per_sec: *//p' $(FUZZBUILD)/fuzz_$$t.log); \
		echo "   $$runs runs, $$secs per second$$([ "$$runs" -ge $(FUZZ_RUNS) ] || echo ', short of FUZZ_RUNS: stopped by FUZZ_SECONDS')"; \
	done; echo "== all targets in $$(( $$(date +%s) - start )) s"

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

# Every benchmark into one JSON file (once; the pressure solve's five times, the table taking
# their fastest single pass), then bench/README.md from it (kernels against the machine's
# triad bandwidth and FMA latency, examples at one thread and all threads), printing the
# pressure solve's table.
BENCH_MIN_TIME ?= 0.05
bench-table: build
	/usr/bin/python3 scripts/bench-table.py run $(BUILD) $(BUILD)/bench.json --min-time $(BENCH_MIN_TIME)
	/usr/bin/python3 scripts/bench-table.py table $(BUILD)/bench.json bench/README.md

clean:
	rm -rf build out
