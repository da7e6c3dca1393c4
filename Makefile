# Quillon: the two everyday commands (make test, make demo) and the development ones.
# Each installs what is missing, configures and builds through the CMake presets.

JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$((n + 2)))

.PHONY: all deps deb-deps test-deps build test-build test demo deb sanitize asan tsan bench screenshots windows clean

all: build

# What building needs; what the tests need on top (scripts/install-deps says which is which).
deps:
	./scripts/install-deps build

deb-deps:
	./scripts/install-deps deb

test-deps:
	./scripts/install-deps test

# The programs only: no GoogleTest or Google Benchmark needed.
build: deps
	cmake --preset default -DBUILD_TESTING=OFF -DQUILLON_BUILD_BENCH=OFF
	cmake --build --preset default -j $(JOBS)

# The programs, the tests and the benchmarks.
test-build: test-deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: test-build
	./scripts/with-test-env ctest --preset default -j $(CTEST_JOBS)
	JOBS=$(JOBS) ./scripts/windows test

# The Windows executables and their zip, cross-compiled into build-win/.
windows:
	JOBS=$(JOBS) ./scripts/windows build

demo: build
	./scripts/demo

# The Debian package, checked with lintian, in build/deb.
deb: deb-deps
	./scripts/build-deb build/deb

sanitize: asan tsan

asan: test-deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	./scripts/with-test-env ctest --preset asan -j $(CTEST_JOBS)

tsan: test-deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	./scripts/with-test-env ctest --preset tsan -j $(CTEST_JOBS)

bench: test-build
	./scripts/install-deps bench
	./scripts/bench

screenshots: test-build
	./scripts/install-deps screenshots
	./scripts/screenshots

clean:
	rm -rf build build-asan build-tsan build-win
