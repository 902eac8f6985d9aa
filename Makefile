# make play: build and play.  make test: build and run every test.
# make install / make uninstall (PREFIX, DESTDIR) and make deb: see README.
# make web: the game as a web page in build-web/.  make web-serve: serve it.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
WEB_PORT ?= 8080

.PHONY: play test bench setup install uninstall deb web web-serve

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

# The program, its manual page, menu entry, icons and documentation below
# $(PREFIX), staged under $(DESTDIR) when that is set.
install: setup
	cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build-install -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build-install

# Removes what the last make install put in place.
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build build-install --target uninstall

# gourdfray_<version>_<arch>.deb in this folder, built with Debian's own
# compiler flags (hardening included), then checked with lintian.
deb:
	tools/setup-debian.sh deb
	DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DGOURDFRAY_DEBIAN=ON \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build-deb -j $(JOBS)
	rm -f build-deb/gourdfray_*.deb
	cd build-deb && cpack -G DEB
	cp build-deb/gourdfray_*.deb .
	lintian --info gourdfray_*.deb

# Debian's emscripten needs Debian's acorn for emcc -O2.
web:
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DGOURDFRAY_WEB_DIR=$(CURDIR)/build-web >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build build-web-cmake -j $(JOBS)

web-serve: web
	@echo "The game is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build-web
