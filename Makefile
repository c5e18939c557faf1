# Top-level entry points. Each installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test root run fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Build everything, lay out the installation folder the end-to-end tests use,
# then run every test pass: the plain suite, AddressSanitizer with the fuzzers,
# ThreadSanitizer (scripts/run-tests; one line per pass at the end).
test: configure
	@BUILD=$(BUILD) JOBS=$(JOBS) scripts/run-tests

# The installation folder, with the sample library (samples/) in libraries/.
root: build
	@cmake --build $(BUILD) --target root
	@cmake -DSRC=$(CURDIR) -DBIN=$(abspath $(BUILD))/bin -DROOT=$(abspath $(BUILD))/root \
	  -P scripts/layout-sample-library.cmake

# The whole system: the shell on the installation folder when an X display
# is there (it starts the server), the server alone otherwise.
run: root
	@scripts/run-shell $(BUILD)/root

# The fuzzers alone, side by side in the AddressSanitizer build (build-asan/).
fuzz: deps
	@BUILD=$(BUILD) JOBS=$(JOBS) scripts/run-tests fuzz

clean:
	rm -rf $(BUILD)
