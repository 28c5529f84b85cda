# The two commands of a fresh machine: `make run` (build and play, with the local record server) and
# `make test` (build and pass the whole suite, normally and under the sanitizers).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench soak fuzz format clean web run-web

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	bash scripts/run-game $(BUILD)

# The browser build into build-web/ (its wasm libraries are built once into ~/.cache/vomble/web-deps).
web: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target vomble_assets vomble-records
	bash scripts/web-build $(BUILD)

# Serves build-web/ with the local record server and prints the URL (LAN=1: on this machine's network
# address too, over HTTPS with a self-signed certificate).
run-web: web
	bash scripts/run-web $(BUILD)

test: setup
	bash scripts/test

bench: build
	bash scripts/bench $(BUILD)

soak: setup
	bash scripts/soak $(if $(MINUTES),--minutes $(MINUTES))

fuzz: setup ; bash scripts/fuzz $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-web build-web-cmake
