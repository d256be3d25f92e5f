# Quick start: `make demo` builds and runs the example case; `make test` builds and runs the
# tests; `make validate` runs the long validation runs.
BUILD   := build/release
SANBUILD := build/sanitize
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: deps build demo test validate sanitize-test bench clean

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

sanitize-test: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_BUILD_BENCH=OFF
	cmake --build $(SANBUILD)
	ctest --test-dir $(SANBUILD) --output-on-failure -LE validation

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build out
