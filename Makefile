# make play: build and play.  make test: build and run every test.
# make fuzz: build the fuzz targets and run each for FUZZ_SECONDS, all at once.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: play test bench fuzz setup

setup:
	@tools/setup-debian.sh

play: setup
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build -j $(JOBS)
	@./build/gourdfray

test: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-test -j $(JOBS)
	ctest --test-dir build-test --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DGOURDFRAY_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/gourdfray_bench

fuzz: setup
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DGOURDFRAY_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	JOBS=$(JOBS) fuzz/run $(FUZZ_SECONDS)
