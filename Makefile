# make play: build and play.  make test: build and run every test.
# make web: the game as a web page in build-web/.  make web-serve: serve it.
JOBS ?= $(shell nproc)
WEB_PORT ?= 8080

.PHONY: play test bench setup web web-serve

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

# Debian's emscripten needs Debian's acorn for emcc -O2.
web:
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DGOURDFRAY_WEB_DIR=$(CURDIR)/build-web >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build build-web-cmake -j $(JOBS)

web-serve: web
	@echo "The game is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build-web
