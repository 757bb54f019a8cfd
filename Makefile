# Quorvel's two everyday commands. Both install whatever is missing first.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: test run build deps

deps:
	@tools/deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

test: build
	@tools/winebed.sh $(BUILD)/wineprefix ctest --test-dir $(BUILD) --output-on-failure

run:
	@echo "make run: the main window comes with the start-up work; nothing to run yet"
