# Entry points. `make run` and `make test` are the two commands of the README; both
# install what is missing first.
#
# PROFILE picks the build settings: devstack (the local stand-ins, default) or release.
PROFILE ?= devstack
SETTINGS_devstack := config/devstack.json
SETTINGS_release := config/settings.json
SETTINGS := $(abspath $(SETTINGS_$(PROFILE)))
BUILD := build/$(PROFILE)
JOBS ?= $(shell nproc)

ifeq ($(SETTINGS_$(PROFILE)),)
$(error unknown PROFILE "$(PROFILE)": use devstack or release)
endif

.PHONY: all deps pages shell run test test-native test-pages test-e2e fuzz bench clean

all: shell

deps:
	scripts/install-deps

pages:
	ROZEVIZ_SETTINGS=$(SETTINGS) npm run --silent build

shell: pages
	cmake -S shell -B $(BUILD)/shell -DROZEVIZ_SETTINGS=$(SETTINGS) -DROZEVIZ_DIST_DIR=$(abspath dist) >/dev/null
	cmake --build $(BUILD)/shell -j $(JOBS)

run:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell
	scripts/run-app $(BUILD)/shell/rozeviz

test:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell
	JOBS=$(JOBS) scripts/test-all $(BUILD)

test-native:
	ctest --test-dir $(BUILD)/shell --output-on-failure -j $(JOBS)

test-pages:
	npx vitest run

test-e2e:
	scripts/test-all $(BUILD) e2e

# Each libFuzzer target for FUZZ_SECONDS (default 3 minutes); `make test` runs them 30 s each.
FUZZ_SECONDS ?= 180
fuzz:
	$(MAKE) --no-print-directory deps
	JOBS=$(JOBS) scripts/fuzz build/fuzz $(FUZZ_SECONDS)

bench:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell
	scripts/bench $(BUILD)

clean:
	rm -rf build dist
