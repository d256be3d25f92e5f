# Quick start: `make demo` builds and runs the example case; `make test` builds and runs the
# tests; `make validate` runs the long validation runs.
BUILD   := build/release
SANBUILD := build/sanitize
FUZZBUILD := $(CURDIR)/build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := params image dumps script prompt
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: deps build demo test validate validate-long sanitize-test fuzz bench bench-table clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

EXAMPLE ?= channel

demo: build
	scripts/run-demo.sh $(EXAMPLE)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -LE validation

# Long runs against published flows (cavity, channel, cylinder wake); Release only.
validate: build
	ctest --test-dir $(BUILD) --output-on-failure -L validation

# The same with the longest runs too (cavity Re 1000 at 128^2, grid convergence, cylinder wake).
validate-long: build
	KB_LONG_VALIDATION=1 ctest --test-dir $(BUILD) --output-on-failure -L validation

sanitize-test: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_BUILD_BENCH=OFF
	cmake --build $(SANBUILD)
	ctest --test-dir $(SANBUILD) --output-on-failure -LE validation

# Each libFuzzer target for FUZZ_SECONDS on the seeds in fuzz/corpus (new inputs collect in
# $(FUZZBUILD)/corpus); any crash, leak or slow input fails and is kept in $(FUZZBUILD)/findings.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DKB_FUZZ=ON -DKB_BUILD_TESTS=OFF -DKB_BUILD_BENCH=OFF
	cmake --build $(FUZZBUILD)
	@mkdir -p $(FUZZBUILD)/findings
	@for t in $(FUZZ_TARGETS); do \
		echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
		mkdir -p $(FUZZBUILD)/corpus/$$t; \
		$(FUZZBUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2560 \
			-print_final_stats=1 -artifact_prefix=$(FUZZBUILD)/findings/$$t- \
			$(FUZZBUILD)/corpus/$$t $(CURDIR)/fuzz/corpus/$$t 2>$(FUZZBUILD)/fuzz_$$t.log \
			|| { tail -n 60 $(FUZZBUILD)/fuzz_$$t.log; exit 1; }; \
		grep -E "stat::number_of_executed_units" $(FUZZBUILD)/fuzz_$$t.log; \
	done

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

# Every benchmark once into one JSON file, then bench/README.md from it (kernels against the
# machine's triad bandwidth and FMA latency, examples at one thread and all threads).
BENCH_MIN_TIME ?= 0.05
bench-table: build
	/usr/bin/python3 scripts/bench-table.py run $(BUILD) $(BUILD)/bench.json --min-time $(BENCH_MIN_TIME)
	/usr/bin/python3 scripts/bench-table.py table $(BUILD)/bench.json bench/README.md

clean:
	rm -rf build out
