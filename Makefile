# Entry points for people: `make run` and `make test` install what is missing, build and go.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test bench install package clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./scripts/run-gui.sh ./$(BUILD_DIR)/tabulon

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	./bench/run_benchmarks.sh $(BUILD_DIR)

# Installing needs a configured tree and nothing from the package manager: it brings the build
# up to date and copies it, so it can run as another user than the one who built.
install:
	@test -f $(BUILD_DIR)/CMakeCache.txt || { echo "nothing built in $(BUILD_DIR): run 'make build' first" >&2; exit 1; }
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, build/tabulon_VERSION_ARCH.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
