# Quorvel's two everyday commands. Both install whatever is missing first.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release

BUILD_X86 ?= $(BUILD)-i686
VERSION := $(shell sed -n 's/^project.quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
X86_DEPS = g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
# What building and checking the Debian package takes (tools/deb.sh, tools/dist.sh).
DEB_DEPS = python3 dpkg-dev lintian desktop-file-utils appstream bash-completion file
# What the other release files take: the RPM (rpmbuild, rpmlint), the Arch package (makepkg,
# its bsdtar and zstd, pacman to read it), the manifests' validation, and the tarball's check
# (GLib's gio launches its menu entry; the icon cache it refreshes).
RELEASE_DEPS = rpm rpmlint makepkg libarchive-tools zstd pacman-package-manager python3-jsonschema \
	python3-yaml libglib2.0-bin gtk-update-icon-cache
# Configuring each build: the 64-bit exe and its tests, the 32-bit ones, quorvel-wine.
CONFIGURE = cmake --no-warn-unused-cli -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
CONFIGURE_X86 = cmake --no-warn-unused-cli -S . -B $(BUILD_X86) $(CMAKE_FLAGS) -DQUORVEL_TRIPLET=i686-w64-mingw32 >/dev/null
# quorvel-wine's build takes the release's reproducible settings from cmake/reproducible.cmake.
CONFIGURE_LINUX = cmake -S linux -B $(BUILD)/linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_VERSION=$(VERSION) \
	"-DCMAKE_PROJECT_INCLUDE=$(CURDIR)/cmake/reproducible.cmake" >/dev/null

PREFIX ?= /usr/local

.PHONY: install test test-x86 test-matrix test-long test-soak test-load run bench dist dist-check manifests build build-x86 deps

# Each build installs what it needs in its own recipe, with the packages of the target that asked
# for it: a prerequisite would run once per make, so make test-x86's 32-bit build would find it
# already done by the 64-bit one and its compiler never installed.
DEPS = tools/deps.sh $(BUILD_DEPS)

deps:
	@$(DEPS)

build:
	@$(DEPS)
	@$(CONFIGURE)
	@cmake --build $(BUILD)
	@$(CONFIGURE_LINUX)
	@cmake --build $(BUILD)/linux

build-x86: BUILD_DEPS += $(X86_DEPS)
build-x86:
	@$(DEPS)
	@$(CONFIGURE_X86)
	@cmake --build $(BUILD_X86)

test: build
	@tools/winebed.sh --own $(BUILD)/wineprefix ctest --test-dir $(BUILD) --output-on-failure -LE long

# The i686 build's suite under a 32-bit Wine (set up on first use), reporting Windows XP, 7 and 10.
# Then quorvel-wine starting the x86 exe in a 32-bit prefix through that prefix's own Wine.
test-x86: build build-x86
	@tools/wine32.sh setup
	@tools/matrix.sh --x86 $(BUILD_X86)
	@bash linux/tests/scripts/start-32bit.sh $(BUILD) $(BUILD_X86)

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

# What make install installs and nothing else: both exes and quorvel-wine, without the test
# programs, GoogleTest and the bench.
.PHONY: programs
programs: BUILD_DEPS += $(X86_DEPS) python3
programs:
	@$(DEPS)
	@$(CONFIGURE)
	@cmake --build $(BUILD) --target quorvel
	@$(CONFIGURE_X86)
	@cmake --build $(BUILD_X86) --target quorvel
	@$(CONFIGURE_LINUX)
	@cmake --build $(BUILD)/linux --target quorvel-wine

# bin/quorvel-wine, share/quorvel/ (both exes), its manual page, the menu entry, icons, AppStream
# metadata and bash completion below $(DESTDIR)$(PREFIX).
install: programs
	@tools/install.sh "$(DESTDIR)$(PREFIX)" $(BUILD) $(BUILD_X86)

# dist/: the Windows zip, the Linux tarball, the Debian, RPM and Arch packages and SHA256SUMS, the
# same bytes from the same commit whoever builds them. All checked as players get them, and the
# committed manifests (Scoop, winget, the PKGBUILD and .SRCINFO) checked to name these files,
# never rewritten (tools/dist.sh). The tests' exes run the zip's exes. The Scoop and winget
# manifests are checked by their formats' rules, and with SCHEMAS=DIR also against the published
# JSON Schemas in DIR (scoop-manifest.schema.json, winget-manifest.KIND.1.10.0.schema.json).
DIST_DEPS = zip unzip $(X86_DEPS) $(DEB_DEPS) $(RELEASE_DEPS)
SCHEMAS ?=
dist manifests dist-check: export QUORVEL_SCHEMAS = $(SCHEMAS)
dist: BUILD_DEPS = $(DIST_DEPS)
dist: build build-x86
	@tools/wine32.sh setup
	@tools/dist.sh $(BUILD) $(BUILD_X86)

# Writes the manifests with the SHA-256 of the files this tree builds: commit them with the change
# that makes the files differ.
manifests: BUILD_DEPS = $(DIST_DEPS)
manifests: programs
	@tools/dist.sh --manifests $(BUILD) $(BUILD_X86)

# The release built again from the same sources in another folder (with a space in its path), by
# another builder (host, home, umask, time zone, locale, three days on), and compared with this
# build's byte for byte (diffoscope shows a difference); no build's folder in any file; a changed
# exe fails the manifest check (tools/dist-check.sh).
dist-check: BUILD_DEPS = $(DIST_DEPS) diffoscope-minimal faketime locales git
dist-check: programs
	@tools/dist-check.sh $(BUILD) $(BUILD_X86)
