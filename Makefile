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
# ccache (when installed) shares compiled objects between checkouts in other places.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

ifeq ($(SETTINGS_$(PROFILE)),)
$(error unknown PROFILE "$(PROFILE)": use devstack or release)
endif

.PHONY: all deps pages configure app shell run test check-includes test-native test-pages test-e2e fuzz bench package clean

all: shell

deps:
	scripts/install-deps

# The pages are built again only when something they are made of changed (tests aside),
# when dist/ holds the other profile's build, or when it is gone.
PAGE_INPUTS := $(shell find src config -type f -not -name '*.test.*' -not -path 'src/test/*' 2>/dev/null) \
  package.json package-lock.json vite.config.ts tailwind.config.js postcss.config.js \
  tsconfig.json tsconfig.node.json
PAGES_STAMP := $(BUILD)/pages.stamp
PAGES_PROFILE := build/dist-profile
ifneq ($(shell cat $(PAGES_PROFILE) 2>/dev/null),$(PROFILE))
$(shell rm -f $(PAGES_STAMP))
endif
ifeq ($(wildcard dist/index.html),)
$(shell rm -f $(PAGES_STAMP))
endif

pages: $(PAGES_STAMP)

$(PAGES_STAMP): $(wildcard $(PAGE_INPUTS))
	ROZEVIZ_SETTINGS=$(SETTINGS) npm run --silent build
	@mkdir -p $(dir $@) && echo $(PROFILE) > $(PAGES_PROFILE) && touch $@

configure: pages
	cmake -S shell -B $(BUILD)/shell -DROZEVIZ_SETTINGS=$(SETTINGS) -DROZEVIZ_DIST_DIR=$(abspath dist) \
	  -DROZEVIZ_NEXT_VERSION=$(NEXT_VERSION_$(PROFILE)) >/dev/null

# What running needs: the shell executable alone.
app: configure
	cmake --build $(BUILD)/shell -j $(JOBS) --target rozeviz

# Everything: the shell, the native tests and the benchmarks.
shell: configure
	cmake --build $(BUILD)/shell -j $(JOBS)

run:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory app
	scripts/run-app $(BUILD)/shell/rozeviz

test:
	$(MAKE) --no-print-directory deps
	scripts/check-includes
	$(MAKE) --no-print-directory shell
	JOBS=$(JOBS) scripts/test-all $(BUILD)

# The shell's includes run one way: app/ over the domain folders over platform/ over core/.
check-includes:
	scripts/check-includes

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

# The release package (release settings), signed: KEY=path/to/secret.key make package, or
# the key's path in ROZEVIZ_UPDATE_KEY. Lands in dist-package/.
package:
	$(MAKE) --no-print-directory deps
	$(MAKE) --no-print-directory shell PROFILE=release
	scripts/package build/release/shell/rozeviz \
	  "$$(sed -n 's/^ROZEVIZ_VERSION:STRING=//p' build/release/shell/CMakeCache.txt)" dist-package $(KEY)

clean:
	rm -rf build dist
