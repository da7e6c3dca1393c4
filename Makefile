# Quillon: the two everyday commands (make test, make demo) and the development ones.
# Each installs what is missing, configures and builds through the CMake presets.

JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$((n + 2)))

.PHONY: all deps build test demo sanitize asan tsan bench screenshots clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: build
	./scripts/with-test-env ctest --preset default -j $(CTEST_JOBS)

demo: build
	./scripts/demo

sanitize: asan tsan

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	./scripts/with-test-env ctest --preset asan -j $(CTEST_JOBS)

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	./scripts/with-test-env ctest --preset tsan -j $(CTEST_JOBS)

bench: build
	./scripts/bench

screenshots: build
	./scripts/screenshots

clean:
	rm -rf build
