# `make run` builds and starts the instrument; `make test` builds and runs every test (the fuzzing
# harnesses for a few seconds each); `make fuzz` runs the harnesses as long as asked.
# Both install whatever is missing first (tools/deps).
JOBS ?= $(shell nproc)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: run test fuzz deps build configure test-release test-asan test-tsan clean factory-report

deps:
	@./tools/deps

configure: deps
	cmake --preset release >/dev/null

build: configure
	cmake --build --preset release -j $(JOBS)

run: build
	@if [ -x build/release/app/Morva-7 ]; then exec build/release/app/Morva-7; \
	 else echo "Morva-7: the standalone program is not built yet; everything else built. Nothing to run."; fi

test: deps
	@./tools/run-tests

# The fuzzing harnesses for FUZZ_SECONDS each (default 600); what they find joins the corpus.
fuzz: deps
	@./tools/fuzz

# The factory sound check's report (contact sheets, feature maps, closest pairs, measures, WAVs
# per folder) into build/factory-report: by default the whole factory set as a user's first start
# installs it (FACTORY_FOLDER="Bass" for one folder); or other patches with
# FACTORY_SOURCE="--jobs tools/factory-check/samples/jobs.json --sketches tools/factory-check/samples".
FACTORY_FOLDER ?=
FACTORY_SOURCE ?= --factory $(if $(FACTORY_FOLDER),--folder "$(FACTORY_FOLDER)")
factory-report: configure
	cmake --build --preset release -j $(JOBS) --target mv7-factory-check
	build/release/tools/factory-check/mv7-factory-check report $(FACTORY_SOURCE) --out build/factory-report

clean:
	rm -rf build
