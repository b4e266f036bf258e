# Set-up and everyday commands; everything builds into build/.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build demo test test-asan bench fuzz clean install uninstall package

all: build

# Configured when the build folder holds no build files yet: a configure that
# failed (a package missing) leaves a cache but none of them, and the next
# make configures again rather than failing on the half-made folder.
CONFIGURED = test -f $(BUILD)/Makefile || test -f $(BUILD)/build.ninja
build:
	@$(CONFIGURED) || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Start the menu on a copy of the bundled sample drive.
demo: build
	@bash demo/run.sh $(BUILD)

# The tests are built only where GoogleTest was found. Without them this
# configures once more (GoogleTest may have been installed since) and then
# fails, naming the package.
NO_TESTS = grep -q '^QX_TESTS_BUILT:INTERNAL=OFF' $(BUILD)/CMakeCache.txt
test: build
	@if $(NO_TESTS); then cmake -S . -B $(BUILD) >/dev/null && cmake --build $(BUILD) -j $(JOBS); fi
	@if $(NO_TESTS); then \
	  echo "make test: the tests need GoogleTest, which was not found: apt-get install libgtest-dev" >&2; \
	  exit 1; fi
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Install into PREFIX (default /usr/local), stripped; uninstall removes what
# the last install from this build folder put in place; package makes a
# Debian package (build/qx_VERSION_ARCH.deb) to install with apt or dpkg.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@$(CONFIGURED) || { echo "make uninstall: $(BUILD) is not configured, so nothing was installed from it" >&2; exit 1; }
	cmake --build $(BUILD) --target uninstall

package: build
	cd $(BUILD) && cpack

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
