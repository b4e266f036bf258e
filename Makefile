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

test-asan:
	$(MAKE) BUILD=build-asan CMAKE_FLAGS="-DQX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug" test

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQX_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench

fuzz:
	bash tests/fuzz/run.sh

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz
