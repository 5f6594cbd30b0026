# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test test-unit test-sanitize test-browser fuzz bench clean

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/duneglass

test-unit: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test: test-unit

bench: build
	./scripts/bench

clean:
	rm -rf $(BUILD_DIR) build-*
