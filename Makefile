# Quorvel's two everyday commands. Both install whatever is missing first.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: test test-matrix test-long run bench dist build deps

deps:
	@tools/deps.sh $(BUILD_DEPS)

build: deps
	@cmake --no-warn-unused-cli -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

test: build
	@tools/winebed.sh --own $(BUILD)/wineprefix ctest --test-dir $(BUILD) --output-on-failure -LE long

# The suite under Wine reporting Windows XP x64, 7 and 10, each in a prefix of its own.
test-matrix: build
	@tools/matrix.sh $(BUILD)

# Long runs: thousands of store cycles and hundreds of commands on the real program.
test-long: build
	@tools/winebed.sh --own $(BUILD)/wineprefix ctest --test-dir $(BUILD) --output-on-failure -L long

# make run WINEPREFIX=~/.wine-games runs Quorvel in that prefix instead of the demo one.
run: BUILD_DEPS = x11-utils imagemagick
run: build
	@tools/run.sh $(BUILD) $(if $(filter command line,$(origin WINEPREFIX)),$(WINEPREFIX))

# Start-up, memory and size of Quorvel beside a bare Win32 baseline; prints a table.
bench: build
	@tools/bench.sh $(BUILD)

# dist/quorvel-VERSION-win64.zip and SHA256SUMS, checked by unpacking and running the exe.
dist: BUILD_DEPS = g++-mingw-w64-i686-posix binutils-mingw-w64-i686 zip unzip
dist: build
	@tools/dist.sh $(BUILD)
