# SPDX-License-Identifier: MIT
# The two commands of the README: `make run` plays, `make test` checks everything.
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 20

PORT ?= 8000

.PHONY: run test web serve bench-web deps-run deps-deb deps-test deps-web build-release format-check soak bench fuzz deb package-test clean

run: deps-run build-release
	@./build/release/src/slope $(ARGS)

# Only the game, quietly: no line per file or target and no sub-make's directory; what the
# compiler says still shows.
build-release:
	@echo "Building the game in build/release"
	@cmake --preset release -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build --preset release -j $(JOBS) --target slope -- --no-print-directory

# The web page in build/web: index.html, slope.js and slope.wasm, for any static file host.
web: deps-web
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

serve: web
	@echo "slope: open http://127.0.0.1:$(PORT)/ (Ctrl-C stops the server)"
	/usr/bin/python3 -m http.server $(PORT) --bind 127.0.0.1 --directory build/web

# The page in headless Chromium: its size, the time to the question, CPU and frame periods.
bench-web: web deps-test
	/usr/bin/python3 tests/e2e/web_e2e.py --figures build/web

test: deps-test format-check
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target thread_tests
	ctest --preset tsan -j $(JOBS)
	cmake --preset nosdl >/dev/null
	cmake --build --preset nosdl -j $(JOBS)
	ctest --preset nosdl -j $(JOBS)
	cmake --preset noterminal >/dev/null
	cmake --build --preset noterminal -j $(JOBS)
	@# The fuzzers take two cores for their time; the package build takes the rest meanwhile.
	$(MAKE) --no-print-directory -j 2 --output-sync=target fuzz package-test FUZZ_SECONDS=$(FUZZ_SECONDS)

# The Debian package, built from a copy of the tree into build/deb/.
deb: deps-deb
	scripts/build-deb build/deb $(JOBS)

# The package as a packager and a user meet it: lintian, the metadata validators, its file list,
# its binary, and an install and removal in a throw-away root.
package-test: deb
	tests/package/check-package build/deb

# Every C++ file as the repository's .clang-format lays it out.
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
