# make: build the game.  make play: build and play.  make test: build and run
# every test.  make bench: build and run the benchmarks.
JOBS ?= $(shell nproc)

# The builds show a line per step and every error in full, not the
# directories make walks through nor CMake's bookkeeping.
SHELL := bash
.SHELLFLAGS := -o pipefail -ec
MAKEFLAGS += --no-print-directory
quiet := grep -v --line-buffered -E '^(Consolidate compiler generated dependencies|Scanning dependencies) of target' || true

# $(call configure,DIR,OPTIONS): CMake's own report only when it fails.
define configure
	@echo "Configuring $(1)/ ..."
	@mkdir -p $(1)
	@cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 || { cat $(1)/configure.log; exit 1; }
endef

.PHONY: all play test bench

all:
	@tools/setup-debian.sh play
	$(call configure,build,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
	@cmake --build build -j $(JOBS) 2>&1 | { $(quiet); }
	@echo "Built the game: ./build/gourdfray (or make play)"

play: all
	@./build/gourdfray

test:
	@tools/setup-debian.sh test
	$(call configure,build-test,-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build build-test -j $(JOBS) 2>&1 | { $(quiet); }
	@ctest --test-dir build-test --output-on-failure -j $(JOBS)

bench:
	@tools/setup-debian.sh test
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DGOURDFRAY_BENCH=ON)
	@cmake --build build-bench -j $(JOBS) 2>&1 | { $(quiet); }
	./build-bench/gourdfray_bench
