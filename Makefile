# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` plays, `make test` checks everything.
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 20

PORT ?= 8000

.PHONY: run play test build-web build-dev build-asan build-tsan build-nosdl build-noterminal build-fuzz check-dev check-asan check-tsan check-nosdl fuzz-run web serve bench-web deps-run deps-deb deps-test deps-web build-release format format-check soak bench fuzz deb package-test clean

SLOPE_BIN ?= ./build/release/src/slope

run: deps-run build-release
	@$(MAKE) --no-print-directory play

# The game alone, in this terminal. Ctrl-C at its question is the game's own way out ("*Break*",
# status 130), not a failure for make to report; any other status still is.
play:
	@$(SLOPE_BIN) $(ARGS) || [ $$? -eq 130 ]

# Only the game, quietly: no line per file or target and no sub-make's directory; what the
# compiler says still shows.
build-release:
	@echo "Building the game in build/release"
	@cmake --preset release -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build --preset release -j $(JOBS) --target slope -- --no-print-directory

# The web page in build/web: index.html, slope.js, slope.wasm, its manifest, icons and service
# worker, for any static file host.
web: deps-web build/web-build/Makefile
	cmake --build --preset web -j $(JOBS)

# Configured once, and again when the presets change; the build itself reconfigures when a
# CMakeLists.txt does.
build/web-build/Makefile: CMakePresets.json
	cmake --preset web >/dev/null

serve: web
	@echo "slope: open http://127.0.0.1:$(PORT)/ (Ctrl-C stops the server)"
	/usr/bin/python3 -m http.server $(PORT) --bind 127.0.0.1 --directory build/web

# The page in headless Chromium: its size, the time to the question (also with the CPU slowed
# four times) and to a link's first frame, CPU on a desktop and on a phone's layout, and frame
# periods.
bench-web: web deps-test
	/usr/bin/python3 tests/e2e/web_e2e.py --figures build/web

# Everything, as a pipeline: the builds one after another, each taking every core, and each
# build's tests beside the next build, since end-to-end tests mostly wait on a game's frames. The
# tests are run wider than the cores for the same reason.
CTEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 )))
test: deps-test format-check
	@$(MAKE) --no-print-directory -j 3 --output-sync=target PIPELINE=1 check-dev check-asan \
	  check-tsan check-nosdl build-noterminal fuzz-run package-test

build-web: web
# The dev build needs no emscripten: its page tests skip when there is no page. In make test's
# pipeline the page is built first, so that they run.
build-dev:
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
build-asan: build-dev
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
build-tsan: build-asan
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target thread_tests
build-nosdl: build-tsan
	cmake --preset nosdl >/dev/null
	cmake --build --preset nosdl -j $(JOBS)
build-noterminal: build-nosdl
	cmake --preset noterminal >/dev/null
	cmake --build --preset noterminal -j $(JOBS)
build-fuzz: build-noterminal deps-test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
check-dev: build-dev
	ctest --preset dev -j $(CTEST_JOBS)
check-asan: build-asan
	ctest --preset asan -j $(CTEST_JOBS)
check-tsan: build-tsan
	ctest --preset tsan -j $(CTEST_JOBS)
check-nosdl: build-nosdl
	ctest --preset nosdl -j $(CTEST_JOBS)
# The fuzzers, each for FUZZ_SECONDS on a core of its own, once they are built.
fuzz-run: build-fuzz
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# The Debian package, built from a copy of the tree into build/deb/.
deb: deps-deb
	scripts/build-deb build/deb $(JOBS)
ifdef PIPELINE
# In the pipeline of make test, the page is built before the dev build whose tests play it, and
# the package after the other builds.
build-dev: | build-web
deb: | build-fuzz
endif

# The package as a packager and a user meet it: lintian, the metadata validators, its file list,
# its binary, and an install and removal in a throw-away root.
package-test: deb
	tests/package/check-package build/deb

# Every C++ file as the repository's .clang-format lays it out: format rewrites them, the check
# (part of make test) fails on one that is not.
format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

fuzz: deps-test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

soak: deps-test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --test-dir build/asan -L soak-full --output-on-failure

bench: deps-test
	cmake --preset release -DBUILD_TESTING=OFF >/dev/null
	cmake --build --preset release -j $(JOBS)
	for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	sh bench/bench_window.sh $(CURDIR)/build/release/src/slope $(CURDIR)/build/release/bench/pacing_loop \
	  $(wildcard $(CURDIR)/build/nosdl/src/slope)
	sh bench/bench_floor.sh $(CURDIR)/build/release/src/slope $(CURDIR)/build/release/bench/pacing_loop \
	  $(CURDIR)/build/release/bench/ncurses_hello $(CURDIR)/build/release/bench/bench_startup

deps-run:
	@scripts/install-deps run

deps-deb:
	@scripts/install-deps deb

deps-test:
	@scripts/install-deps test

deps-web:
	@scripts/install-deps web

clean:
	rm -rf build
