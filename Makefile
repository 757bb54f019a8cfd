# Quorvel's two everyday commands. Both install whatever is missing first.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release

BUILD_X86 ?= $(BUILD)-i686
VERSION := $(shell sed -n 's/^project.quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
X86_DEPS = g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
# What building and checking the Debian package takes (tools/deb.sh, tools/dist.sh).
DEB_DEPS = python3 dpkg-dev lintian desktop-file-utils appstream bash-completion file

PREFIX ?= /usr/local

.PHONY: install test test-x86 test-matrix test-long test-soak test-load run bench dist build build-x86 deps

deps:
	@tools/deps.sh $(BUILD_DEPS)

build: deps
	@cmake --no-warn-unused-cli -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)
	@cmake -S linux -B $(BUILD)/linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_VERSION=$(VERSION) >/dev/null
	@cmake --build $(BUILD)/linux

build-x86: BUILD_DEPS += $(X86_DEPS)
build-x86: deps
	@cmake --no-warn-unused-cli -S . -B $(BUILD_X86) $(CMAKE_FLAGS) -DQUORVEL_TRIPLET=i686-w64-mingw32 >/dev/null
	@cmake --build $(BUILD_X86)

test: build
	@tools/winebed.sh --own $(BUILD)/wineprefix ctest --test-dir $(BUILD) --output-on-failure -LE long

# The i686 build's suite under a 32-bit Wine (set up on first use), reporting Windows XP, 7 and 10.
# Then quorvel-wine starting the x86 exe in a 32-bit prefix through that prefix's own Wine.
test-x86: build build-x86
	@tools/wine32.sh setup
	@tools/matrix.sh --x86 $(BUILD_X86)
	@bash linux/tests/start-32bit.sh $(BUILD) $(BUILD_X86)

# The suite under Wine reporting Windows XP x64, 7 and 10, each in a prefix of its own.
test-matrix: build
	@tools/matrix.sh $(BUILD)

# The end-to-end programs ROUNDS times each (default 10): on the bare display, in Wine's desktop
# with a task bar and under a window manager, Wine reporting Windows 7. All must pass.
test-soak: build
	@ROUNDS=$(or $(ROUNDS),10) tools/soak.sh $(BUILD)

# Every test program of make test but the fuzzers, ROUNDS times (default 3), while a busy loop
# keeps every core busy: a test that depends on timing fails here. All must pass.
test-load: build
	@ROUNDS=$(or $(ROUNDS),3) tools/load.sh $(BUILD)

# Long runs: thousands of store cycles and hundreds of commands on the real program.
test-long: build
	@tools/winebed.sh --own $(BUILD)/wineprefix ctest --test-dir $(BUILD) --output-on-failure -L long

# make run WINEPREFIX=~/.wine-games runs Quorvel in that prefix instead of the demo one;
# make run FONTS=none in a demo prefix without Windows' fonts, as Debian's own Wine makes them.
run: BUILD_DEPS = x11-utils imagemagick
run: build
	@FONTS=$(FONTS) tools/run.sh $(BUILD) $(if $(filter command line,$(origin WINEPREFIX)),$(WINEPREFIX))

# Start-up, memory and size of Quorvel beside a bare Win32 baseline; prints a table.
bench: build build-x86
	@tools/bench.sh $(BUILD) $(BUILD_X86)

# bin/quorvel-wine, share/quorvel/ (both exes), its manual page, the menu entry, icons, AppStream
# metadata and bash completion below $(DESTDIR)$(PREFIX). The 32-bit exe's compiler comes first:
# deps runs once, for build.
install: BUILD_DEPS += $(X86_DEPS) python3
install: build build-x86
	@tools/install.sh "$(DESTDIR)$(PREFIX)" $(BUILD) $(BUILD_X86)

# dist/quorvel-VERSION-win64.zip, the Linux tarball, the Debian package and SHA256SUMS, checked
# by unpacking them: lintian, the desktop files' validators, and running the exes and program.
dist: BUILD_DEPS = zip unzip $(X86_DEPS) $(DEB_DEPS)
dist: build build-x86
	@tools/wine32.sh setup
	@tools/dist.sh $(BUILD) $(BUILD_X86)
