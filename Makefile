# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: deps build run test test-unit test-sanitize fuzz fuzz-smoke bench clean

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/duneglass

# Every test: the suite, the suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (without the worst-case inputs, which take minutes there),
# and a short run of every fuzz target over its corpus.
test: test-unit test-sanitize fuzz-smoke

test-unit: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDUNEGLASS_SANITIZE=ON -DDUNEGLASS_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^browser$$|^WorstCase\.'

fuzz-build: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DDUNEGLASS_FUZZ=ON -DDUNEGLASS_TESTS=OFF -DDUNEGLASS_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

# Each fuzz target for FUZZ_SECONDS from its committed corpus; a crash fails the run.
fuzz: fuzz-build
	bash scripts/fuzz $(FUZZ_SECONDS)

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=10

bench: build
	./scripts/bench

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz
