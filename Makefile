# Entry points. `make run` and `make test` are the two commands of the README; both
# install what is missing first.
#
# PROFILE picks the build settings: devstack (the local stand-ins, default) or release.
PROFILE ?= devstack
SETTINGS_devstack := config/devstack.json
SETTINGS_release := config/settings.json
SETTINGS := $(abspath $(SETTINGS_$(PROFILE)))
BUILD := build/$(PROFILE)
# Development builds also make the same program at a higher version: the package that the
# end-to-end update test installs.
NEXT_VERSION_devstack := 99.0.0
NEXT_VERSION_release :=
JOBS ?= $(shell nproc)

ifeq ($(SETTINGS_$(PROFILE)),)
$(error unknown PROFILE "$(PROFILE)": use devstack or release)
endif

.PHONY: all deps pages shell run test test-native test-pages test-e2e bench package clean

all: shell

deps:
	scripts/install-deps

pages:
	ROZEVIZ_SETTINGS=$(SETTINGS) npm run --silent build

shell: pages
	cmake -S shell -B $(BUILD)/shell -DROZEVIZ_SETTINGS=$(SETTINGS) -DROZEVIZ_DIST_DIR=$(abspath dist) \
	  -DROZEVIZ_NEXT_VERSION=$(NEXT_VERSION_$(PROFILE)) >/dev/null
	cmake --build $(BUILD)/shell -j $(JOBS)

run:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell
	scripts/run-app $(BUILD)/shell/rozeviz

test:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell
	scripts/test-all $(BUILD)

test-native:
	ctest --test-dir $(BUILD)/shell --output-on-failure -j $(JOBS)

test-pages:
	npx vitest run

test-e2e:
	scripts/test-all $(BUILD) e2e

bench:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell
	scripts/bench $(BUILD)

# The release package (release settings), signed: KEY=path/to/secret.key make package, or
# the key's path in ROZEVIZ_UPDATE_KEY. Lands in dist-package/.
package:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell PROFILE=release
	scripts/package build/release/shell/rozeviz \
	  "$$(sed -n 's/^ROZEVIZ_VERSION:STRING=//p' build/release/shell/CMakeCache.txt)" dist-package $(KEY)

clean:
	rm -rf build dist
