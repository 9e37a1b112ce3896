# Two commands on a fresh Debian machine:  make run   and   make test
BUILD   ?= build
PROFILE ?= default
JOBS    ?= 2
# Compiler cache hits across checkouts: paths below the checkout count as relative.
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: all deps build run test bench clean
all: build

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-wizard.sh $(BUILD) $(PROFILE)

test: build
	@scripts/run-tests.sh $(BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
