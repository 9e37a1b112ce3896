# Two commands on a fresh Debian machine:  make run   and   make test
BUILD   ?= build
PROFILE ?= default
JOBS    ?= 2
# Compiler cache hits across checkouts: paths below the checkout count as relative.
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: all deps build run test bench fuzz fuzz-build sign clean
all: build

deps:
	@scripts/deps.sh

# Two program folders from one source: $(BUILD)/bin (x64; run and tested under Wine)
# and $(BUILD)/bin-x86 (x86, for every supported Windows; built in $(BUILD)/x86 and
# checked by reading its files, as 32-bit programs cannot run here).
X86_BUILD = $(BUILD)/x86
TOOLCHAIN = $(abspath cmake/mingw-w64.cmake)
# A build folder set up with another toolchain file is set up afresh (the compiler cache keeps the rebuild short).
fresh_if_other_toolchain = if [ -f $(1)/CMakeCache.txt ] && ! grep -qx 'CMAKE_TOOLCHAIN_FILE:[A-Z]*=$(TOOLCHAIN)' $(1)/CMakeCache.txt; \
	  then rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; fi
build: deps
	@$(call fresh_if_other_toolchain,$(X86_BUILD))
	@cmake --no-warn-unused-cli -S . -B $(X86_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DVW_ARCH=i686 -DCMAKE_BUILD_TYPE=Release \
	  -DBUILD_TESTING=OFF -DVW_BIN_DIR=$(abspath $(BUILD))/bin-x86 >/dev/null
	@cmake --build $(X86_BUILD) -j$(JOBS)
	@$(call fresh_if_other_toolchain,$(BUILD))
	@cmake --no-warn-unused-cli -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DVW_ARCH=x86_64 -DCMAKE_BUILD_TYPE=Release \
	  -DVW_X86_BUILD_DIR=$(abspath $(X86_BUILD)) -DVW_X86_BIN_DIR=$(abspath $(BUILD))/bin-x86 >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-wizard.sh $(BUILD) $(PROFILE)

# The source layout is part of the suite (scripts/format.sh applies it).
# The parsers of outside input, natively under sanitizers: make test replays every
# corpus (seeds and the reproducers of faults found); make fuzz fuzzes each target
# for FUZZ_SECONDS (default 120) and prints what it ran and found.
fuzz-build: deps
	@JOBS=$(JOBS) scripts/fuzz.sh build $(BUILD)

fuzz: fuzz-build
	@scripts/fuzz.sh run $(BUILD)

test: build fuzz-build
	@scripts/format.sh --check
	@scripts/fuzz.sh replay $(BUILD)
	@scripts/run-tests.sh $(BUILD)

# A release: Authenticode-signed copies of both program folders in $(BUILD)/signed/bin
# and $(BUILD)/signed/bin-x86 (scripts/sign.sh). The options are checked before
# anything is built; the password is read from its file, never given here.
sign:
	@scripts/sign.sh --check --pfx "$(SIGN_PFX)" --password-file "$(SIGN_PASSWORD_FILE)" --tsa "$(SIGN_TSA)"
	@$(MAKE) --no-print-directory build
	@scripts/sign.sh --pfx "$(SIGN_PFX)" --password-file "$(SIGN_PASSWORD_FILE)" --tsa "$(SIGN_TSA)" $(BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
