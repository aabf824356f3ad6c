# Entry points. `make test` installs what is missing, builds and runs the
# whole test suite; `make test-sanitize` does the same under ASan and UBSan.
# `make install` installs the GIMP plug-in into the user's GIMP 2.10
# plug-ins folder; `make run` applies the default filter to the sample
# picture through GIMP (INPUT, OUTPUT and COMMAND choose others).
JOBS ?= $(shell nproc)
# The builds below run make again; their folder messages are noise.
MAKEFLAGS += --no-print-directory
BUILD ?= build
SAN_BUILD ?= build-sanitize

.PHONY: deps build test build-sanitize test-sanitize bench clean install run

deps:
	tools/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

build-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKELM_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	bench/run

# Builds the plug-in and what it links, nothing of the test suite.
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target install-plugin

run:
	BUILD=$(BUILD) plugin/run "$(INPUT)" "$(OUTPUT)" $(if $(COMMAND),'$(COMMAND)')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-bench
