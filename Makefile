# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` plays, `make test` checks everything.
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 20

PORT ?= 8000

.PHONY: board run play test build-web build-dev build-asan build-tsan build-nosdl build-noterminal build-fuzz check-dev check-asan check-tsan check-nosdl fuzz-run web serve bench-web deps-run deps-deb deps-test deps-web build-release format format-check soak bench fuzz deb package-test clean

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

# The page built quietly, its build's output kept to a log that is shown only if it fails, so that
# the address is what one reads.
serve: deps-web build/web-build/Makefile
	@echo "Building the page in build/web"
	@cmake --build --preset web -j $(JOBS) >build/web-build/serve.log 2>&1 || \
	  { cat build/web-build/serve.log; exit 1; }
	@echo "slope: open http://127.0.0.1:$(PORT)/ (Ctrl-C stops the server)"
	@/usr/bin/python3 -m http.server $(PORT) --bind 127.0.0.1 --directory build/web

# slope-board, the table of verified runs, on SQLite at 127.0.0.1 with the game's page beside it:
# one process is a whole site. It prints its address; Ctrl-C stops it.
BOARD_PORT ?= 8080
board: deps-run web
	@echo "Building slope-board in build/release"
	@cmake --preset release -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build --preset release -j $(JOBS) --target slope-board -- --no-print-directory
	@mkdir -p build/board
	@./build/release/src/board/slope-board --db build/board/board.db --page build/web \
	  --port $(BOARD_PORT)

# The page in headless Chromium: its size, the time to the question (also with the CPU slowed
# four times) and to a link's first frame, CPU on a desktop and on a phone's layout, and frame
# periods.
bench-web: web deps-test
	/usr/bin/python3 tests/e2e/web_e2e.py --figures build/web

# Everything, as a pipeline: the builds one after another, each taking every core, and each
# build's tests beside the next build, since end-to-end tests mostly wait on a game's frames. The
# tests are run wider than the cores for the same reason. Each step keeps its output in
# build/test-logs and says one line as it starts and one as it ends (scripts/test-step); a step
# that fails shows the end of its log, and the verdict lists every step (scripts/test-verdict).
CTEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 )))
TEST_LOGS := build/test-logs
TEST_STEPS := deps-test format-check build-web build-dev check-dev build-asan check-asan \
  build-tsan check-tsan build-nosdl check-nosdl build-noterminal build-fuzz fuzz-run deb \
  package-test
test:
	@rm -rf $(TEST_LOGS) && mkdir -p $(TEST_LOGS)
	@started=$$(date +%s); \
	$(MAKE) --no-print-directory -k -j 3 PIPELINE=1 check-dev check-asan check-tsan check-nosdl \
	  build-noterminal fuzz-run package-test 2>$(TEST_LOGS)/make.log; \
	scripts/test-verdict $(TEST_LOGS) $$? $$(( $$(date +%s) - started )) $(TEST_STEPS)

# In the pipeline a step runs through scripts/test-step, as `@$(call step,KIND) COMMAND`; on its
# own, a target shows its output as it goes.
step = $(if $(PIPELINE),scripts/test-step $(TEST_LOGS) $@ $(1))

ifdef PIPELINE
build-web: deps-test
	@$(call step,build) $(MAKE) --no-print-directory web
build-dev: format-check
else
build-web: web
endif
# The dev build needs no emscripten: its page tests skip when there is no page. In make test's
# pipeline the page is built first, so that they run.
build-dev:
	@$(call step,build) sh -c 'cmake --preset dev >/dev/null && cmake --build --preset dev -j $(JOBS)'
build-asan: build-dev
	@$(call step,build) sh -c 'cmake --preset asan >/dev/null && cmake --build --preset asan -j $(JOBS)'
build-tsan: build-asan
	@$(call step,build) sh -c 'cmake --preset tsan >/dev/null && \
	  cmake --build --preset tsan -j $(JOBS) --target thread_tests'
build-nosdl: build-tsan
	@$(call step,build) sh -c 'cmake --preset nosdl >/dev/null && \
	  cmake --build --preset nosdl -j $(JOBS)'
build-noterminal: build-nosdl
	@$(call step,build) sh -c 'cmake --preset noterminal >/dev/null && \
	  cmake --build --preset noterminal -j $(JOBS)'
build-fuzz: build-noterminal deps-test
	@$(call step,build) sh -c 'cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS)'
check-dev: build-dev
	@$(call step,ctest) ctest --preset dev -j $(CTEST_JOBS)
check-asan: build-asan
	@$(call step,ctest) ctest --preset asan -j $(CTEST_JOBS)
check-tsan: build-tsan
	@$(call step,ctest) ctest --preset tsan -j $(CTEST_JOBS)
check-nosdl: build-nosdl
	@$(call step,ctest) ctest --preset nosdl -j $(CTEST_JOBS)
# The fuzzers, each for FUZZ_SECONDS on a core of its own, once they are built.
fuzz-run: build-fuzz
	@$(call step,fuzz) scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# The Debian package, built from a copy of the tree into build/deb/.
deb: deps-deb
	@$(call step,deb) scripts/build-deb build/deb $(JOBS)
ifdef PIPELINE
# In the pipeline of make test, the page is built before the dev build whose tests play it, and
# the package after the other builds.
build-dev: | build-web
deb: | build-fuzz
endif

# The package as a packager and a user meet it: lintian, the metadata validators, its file list,
# its binary, and an install and removal in a throw-away root.
package-test: deb
	@$(call step,package) tests/package/check-package build/deb

# Every C++ file as the repository's .clang-format lays it out: format rewrites them, the check
# (part of make test) fails on one that is not.
format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check:
	@$(call step,format) sh -c "git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror"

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
	sh bench/bench_board_postgres.sh build/release/bench/bench_board
	sh bench/bench_window.sh $(CURDIR)/build/release/src/slope $(CURDIR)/build/release/bench/pacing_loop \
	  $(wildcard $(CURDIR)/build/nosdl/src/slope)
	sh bench/bench_floor.sh $(CURDIR)/build/release/src/slope $(CURDIR)/build/release/bench/pacing_loop \
	  $(CURDIR)/build/release/bench/ncurses_hello $(CURDIR)/build/release/bench/bench_startup

ifdef PIPELINE
# The pipeline installs the whole set, as its first step: the smaller sets are in it.
deps-run deps-deb deps-web: deps-test
else
deps-run:
	@scripts/install-deps run

deps-deb:
	@scripts/install-deps deb

deps-web:
	@scripts/install-deps web
endif

deps-test:
	@$(call step,deps) scripts/install-deps test

clean:
	rm -rf build
