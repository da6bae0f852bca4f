# make run   installs what is missing, builds and starts Vorn
# make test  installs what is missing, builds and runs every test (C++, page, end to end)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps web build run dev test test-core test-web test-e2e bench clean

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

test: build test-core test-web test-e2e

test-core:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web:
	cd web && npx vitest run

test-e2e:
	./tests/e2e/run.sh $(BUILD)/desktop/vorn

bench: build
	./scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) web/dist
