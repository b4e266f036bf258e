# Set-up and everyday commands; everything builds into build/.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build demo test test-asan bench fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Start the menu on a copy of the bundled sample drive.
demo: build
	@bash demo/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test, the end-to-end scripts too, under AddressSanitizer and
# UndefinedBehaviorSanitizer. A report from any program the tests run goes to
# a file in the build folder (with its own exit status, so that no death test
# takes it for the exit it expects), and any such file fails the run.
ASAN_BUILD ?= build-asan
SANITIZER_LOG = $(abspath $(ASAN_BUILD))/sanitizer-report
SANITIZER_OPTIONS = log_path=$(SANITIZER_LOG):exitcode=86:print_stacktrace=1
test-asan:
	@mkdir -p $(ASAN_BUILD) && rm -f $(SANITIZER_LOG).*
	ASAN_OPTIONS=$(SANITIZER_OPTIONS):detect_leaks=1 UBSAN_OPTIONS=$(SANITIZER_OPTIONS) \
	  $(MAKE) BUILD=$(ASAN_BUILD) \
	  CMAKE_FLAGS="$(CMAKE_FLAGS) -DQX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug" test
	@if ls $(SANITIZER_LOG).* >/dev/null 2>&1; then \
	  cat $(SANITIZER_LOG).*; echo "test-asan: the sanitizers reported the faults above"; exit 1; fi

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQX_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench

fuzz:
	bash tests/fuzz/run.sh

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz
