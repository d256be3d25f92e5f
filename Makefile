# Quick start: `make demo` builds and runs the example case; `make test` builds and runs every test.
BUILD   := build/release
SANBUILD := build/sanitize
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: deps build demo test sanitize-test bench clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

EXAMPLE ?= channel

demo: build
	scripts/run-demo.sh $(EXAMPLE)

test: build
	ctest --test-dir $(BUILD) --output-on-failure

sanitize-test: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKB_SANITIZE=ON -DKB_BUILD_BENCH=OFF
	cmake --build $(SANBUILD)
	ctest --test-dir $(SANBUILD) --output-on-failure

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build out
