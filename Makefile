# make: build the game.  make play: build and play.  make test: build and run
# every test.  make bench: build and run the benchmarks.  make fuzz: build the
# fuzz targets and run each for FUZZ_SECONDS (default 60), all at once.
# make install / make uninstall (PREFIX, DESTDIR) and make deb: see README.
# make web: the game as a web page in build-web/.  make web-serve: serve it.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
WEB_PORT ?= 8080

# Whatever a build stamps with a time takes the last commit's, so that one
# commit builds the same bytes anywhere (the Debian package takes
# debian/changelog's instead).
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
  lastCommitTime := $(shell git log -1 --format=%ct 2>/dev/null)
  ifneq ($(lastCommitTime),)
    export SOURCE_DATE_EPOCH := $(lastCommitTime)
  endif
endif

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

.PHONY: all play test bench fuzz setup install uninstall deb web web-serve windows
.DEFAULT_GOAL := all

# What playing needs, installed when it is missing.
setup:
	@tools/setup-debian.sh play

all: setup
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
	@if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null && command -v makensis >/dev/null; then \
	  JOBS=$(JOBS) tools/windows/test.sh build-test/gourdfray; \
	else echo "The Windows build's tests skipped: tools/setup-debian.sh windows installs what they need"; fi

bench:
	@tools/setup-debian.sh test
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DGOURDFRAY_BENCH=ON)
	@cmake --build build-bench -j $(JOBS) 2>&1 | { $(quiet); }
	./build-bench/gourdfray_bench

fuzz:
	@tools/setup-debian.sh fuzz
	$(call configure,build-fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DGOURDFRAY_FUZZ=ON)
	@cmake --build build-fuzz -j $(JOBS) 2>&1 | { $(quiet); }
	@JOBS=$(JOBS) fuzz/run $(FUZZ_SECONDS)

# The program, its manual page, menu entry, icons and documentation below
# $(PREFIX), staged under $(DESTDIR) when that is set.
install: setup
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build-install -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build-install

# Removes what the last make install put in place.
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build build-install --target uninstall

# gourdfray_<version>_<arch>.deb and its -dbgsym in this folder, with the
# source package in build-deb/: dpkg-buildpackage with Debian's own flags and
# the tests, JOBS at a time (DEB_BUILD_OPTIONS=nocheck: none),
# then lintian (tools/build-deb.sh).
deb:
	@tools/setup-debian.sh deb
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" tools/build-deb.sh

# gourdfray-VERSION-win64.zip and gourdfray-VERSION-win64-setup.exe here:
# the game cross-built for 64-bit Windows with mingw-w64, SDL2, libpng and
# zlib built from Debian's sources once (tools/windows/build.sh); the exe's
# icon drawn by the game's icon program, built natively first.
windows:
	@tools/setup-debian.sh windows
	$(call configure,build,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
	@cmake --build build -j $(JOBS) --target gourdfray_icons 2>&1 | { $(quiet); }
	@JOBS=$(JOBS) GOURDFRAY_ICON_TOOL=$(CURDIR)/build/gourdfray_icons tools/windows/build.sh

# The page with Debian's emscripten, which finds Debian's acorn for emcc -O2
# only through NODE_PATH; its icons are drawn by the game's icon program,
# built natively first.
web:
	@tools/setup-debian.sh web
	$(call configure,build,-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
	@cmake --build build -j $(JOBS) --target gourdfray_icons 2>&1 | { $(quiet); }
	@echo "Configuring build-web-cmake/ ..."
	@mkdir -p build-web-cmake
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release \
	  -DGOURDFRAY_WEB_DIR=$(CURDIR)/build-web -DGOURDFRAY_ICON_TOOL=$(CURDIR)/build/gourdfray_icons \
	  >build-web-cmake/configure.log 2>&1 || { cat build-web-cmake/configure.log; exit 1; }
	@cmake --build build-web-cmake -j $(JOBS) 2>&1 | { $(quiet); }
	@echo "Built the page: build-web/ (make web-serve serves it; build-web/gourdfray.html is the single file)"

web-serve: web
	@echo "The game is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build-web
