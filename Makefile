# make run   installs what is missing, builds and starts Vorn
# make test  installs what is missing, builds and runs every test (C++, page, end to end, and the
#            C++ tests once more under ThreadSanitizer)
# make tsan  the core's tests built with ThreadSanitizer and run (their own build folder)
# make format   formats the C++ code with clang-format; make check-format only checks it
# make package  a release build and its package in dist/ (install folder, .tar.gz); with
#               SIGN_KEY=<minisign secret key> also its .minisig and the update manifest
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps web build run dev test test-core test-web lint-web test-e2e tsan format check-format bench package clean

all: build

deps:
	./scripts/deps.sh

web: deps
	cd web && npm run build

build: web
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/desktop/vorn

# Development: the page from Vite's server on 127.0.0.1:1422 with hot reload. The program waits for
# the server; the server stops when the program ends.
dev: build
	(cd web && exec node_modules/.bin/vite) & server=$$!; ./$(BUILD)/desktop/vorn --dev; kill $$server

# The ThreadSanitizer run of the core's tests comes last: it builds everything once more (about as
# long as the normal build) and its tests take about a minute.
test: build check-format lint-web test-core test-web test-e2e tsan

test-core:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web:
	cd web && npx vitest run

# The page's lint rules (which also hold its layers and forbid import cycles) and its format.
lint-web: deps
	cd web && npm run lint && npm run format:check

test-e2e:
	./tests/e2e/run.sh $(BUILD)/desktop/vorn

# The core's tests with ThreadSanitizer: any data race it sees fails the test that ran into it.
# Headless (no desktop, no page); its own build folder, so it never mixes with the normal build.
# The tests run without address randomisation where the system allows it: ThreadSanitizer's memory
# layout does not survive every kernel's randomisation.
TSAN_BUILD ?= build-tsan
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_DESKTOP=OFF \
	  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	  $$(setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R) \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

format: deps
	./scripts/check_format.sh --fix

check-format: deps
	./scripts/check_format.sh

# Release builds fetch updates only over HTTPS and accept only the compiled-in key.
PACKAGE_BUILD ?= build-package
package: web
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_UPDATE_OVERRIDE=OFF -DVORN_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	SIGN_KEY="$(SIGN_KEY)" ./scripts/package.sh $(PACKAGE_BUILD) dist

bench: build
	./scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) $(TSAN_BUILD) dist web/dist
