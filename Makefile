# make run   installs what is missing, builds and starts Vorn
# make test  installs what is missing, builds and runs every test (C++, page, end to end)
# make package  a release build and its package in dist/ (install folder, .tar.gz); with
#               SIGN_KEY=<minisign secret key> also its .minisig and the update manifest
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps web build run dev test test-core test-web lint-web test-e2e bench package clean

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

test: build lint-web test-core test-web test-e2e

test-core:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web:
	cd web && npx vitest run

# The page's lint rules (which also hold its layers and forbid import cycles) and its format.
lint-web: deps
	cd web && npm run lint && npm run format:check

test-e2e:
	./tests/e2e/run.sh $(BUILD)/desktop/vorn

# Release builds fetch updates only over HTTPS and accept only the compiled-in key.
PACKAGE_BUILD ?= build-package
package: web
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_UPDATE_OVERRIDE=OFF -DVORN_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	SIGN_KEY="$(SIGN_KEY)" ./scripts/package.sh $(PACKAGE_BUILD) dist

bench: build
	./scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) dist web/dist
