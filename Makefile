# make       builds the program, and does nothing else
# make run   builds the program and starts it
# make test  builds the program and its tests, and runs the tests
# make bench measures the light's timing and cost (bench/run)
# make deb   builds the Debian package with dpkg-buildpackage, in build-deb/
# make readme
#            runs the bench and builds the package, and writes what they
#            found (the packages, the Depends and the bench's table) into
#            doc/DEVELOPING.md (tools/update-readme)
# make debian-check
#            builds the Debian package as Debian's build daemons do, with its
#            tests, in clean roots of bookworm and unstable (amd64, i386, a
#            cross build for arm64), and checks each with lintian, blhc and
#            autopkgtest (tools/debian-check), in build-debian-check/
# make install, make uninstall
#            install the program, its manual pages and its documents under
#            PREFIX (/usr/local), staged under DESTDIR if given, and remove them
# make install-strip
#            installs as make install does, the program stripped of its
#            debugging information
# make clean-cache
#            removes the project's cache in the user's home, the guests'
#            kernel and the package tests' Debian root, which make test
#            fetches or makes again when it needs them
# Each but make, the install targets and the clean ones installs the
# Debian packages it needs when they are missing (tools only, never a
# kernel): at a terminal apt-get asks first, unless ASSUME_YES=1; without
# one (a CI) it goes on alone. All share BUILD_DIR: the targets of the program
# configure it as it stands and build only what they need, so that none
# turns the tests of another off. make install and make uninstall, run as
# root, build nothing: they take what make built, and write nothing in
# BUILD_DIR.

BUILD_DIR ?= build
PREFIX ?= /usr/local
DESTDIR ?=
JOBS := $(shell nproc 2>/dev/null || echo 2)
# make deb leaves the package's tests out unless told otherwise: make test
# runs them.
DEB_BUILD_OPTIONS ?= nocheck
# What installs the missing packages; a test that runs make sets it to
# true, so that no test installs anything on the machine.
INSTALL_PACKAGES ?= tools/install-packages

# make run needs a compiler and CMake; dpkg-buildpackage (make deb, and
# the package's tests in make test) wants build-essential as well.
BUILD_PACKAGES := g++ cmake make libncurses-dev
TEST_PACKAGES := $(BUILD_PACKAGES) build-essential libgtest-dev tmux ncurses-base clang-14 libclang-rt-14-dev \
	groff-base man-db dpkg-dev debhelper fakeroot file locales qemu-system-x86 busybox-static socat cpio \
	lintian blhc strace ninja-build autopkgtest mmdebstrap uidmap
DEB_PACKAGES := $(BUILD_PACKAGES) build-essential dpkg-dev debhelper fakeroot file
DEBIAN_CHECK_PACKAGES := dpkg-dev mmdebstrap uidmap arch-test lintian blhc autopkgtest

.PHONY: all run test bench deb debian-check install install-strip uninstall readme packages program tests clean clean-cache

# The configure's own report (the compiler found, what the tests would
# need) is left out: its warnings and errors are not.
all:
	@cmake -S . -B "$(BUILD_DIR)" --log-level=WARNING >/dev/null
	@cmake --build "$(BUILD_DIR)" --target installable -j $(JOBS)

run: program
	"$(BUILD_DIR)/chaser"

# The tests run with a TMPDIR of their own, which must be empty after
# them, no process of theirs left and the user's HOME unchanged but for
# the project's cache, the checkout and the build folder; ctest's closing
# list is followed by the output of each test that failed and the reason
# of each that did not run.
test: tests
	tools/run-tests "$(BUILD_DIR)" tests/check_nothing_left.sh --leave-out "$(CURDIR)" --leave-out "$(BUILD_DIR)" \
		ctest --test-dir "$(BUILD_DIR)" -j $(JOBS) --no-label-summary

bench: tests
	BUILD_DIR=$(BUILD_DIR) bench/run

deb:
	$(INSTALL_PACKAGES) $(DEB_PACKAGES)
	DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS) parallel=$(JOBS)" tools/build-deb $(BUILD_DIR)-deb

debian-check:
	$(INSTALL_PACKAGES) $(DEBIAN_CHECK_PACKAGES)
	tools/debian-check $(BUILD_DIR)-debian-check

install:
	DESTDIR="$(DESTDIR)" tools/install "$(BUILD_DIR)" "$(PREFIX)"

install-strip:
	DESTDIR="$(DESTDIR)" tools/install "$(BUILD_DIR)" "$(PREFIX)" --strip

uninstall:
	DESTDIR="$(DESTDIR)" tools/uninstall "$(BUILD_DIR)" "$(PREFIX)"

readme: deb tests
	BUILD_DIR=$(BUILD_DIR) bench/run --markdown $(BUILD_DIR)/bench.md
	tools/update-readme --packages --package $(BUILD_DIR)-deb --bench $(BUILD_DIR)/bench.md

# The packages each command installs, one command a line, for the README.
packages:
	@echo "make run: $(BUILD_PACKAGES)"
	@echo "make test, make bench: $(TEST_PACKAGES)"
	@echo "make deb: $(DEB_PACKAGES)"
	@echo "make debian-check: $(DEBIAN_CHECK_PACKAGES)"
	@echo "make readme: $(sort $(TEST_PACKAGES) $(DEB_PACKAGES))"

program:
	@$(INSTALL_PACKAGES) $(BUILD_PACKAGES)
	@$(MAKE) --no-print-directory all

# GUESTS_AT_ONCE=N sets how many QEMU guests ctest boots at once (kept in
# the build's cache; AUTO: one for each four processors, four at most).
tests:
	$(INSTALL_PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B "$(BUILD_DIR)" -DBUILD_TESTING=ON $(if $(GUESTS_AT_ONCE),-DCHASER_GUESTS_AT_ONCE=$(GUESTS_AT_ONCE))
	env -u MAKELEVEL cmake --build "$(BUILD_DIR)" -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-deb $(BUILD_DIR)-debian-check

# Where the tests keep what they fetch or make once (the guests' kernel,
# the package tests' Debian root), as they find it; none without a home.
CACHE_DIR := $(or $(XDG_CACHE_HOME),$(if $(HOME),$(HOME)/.cache))

clean-cache:
	$(if $(CACHE_DIR),rm -rf "$(CACHE_DIR)/chaser",@echo "Neither XDG_CACHE_HOME nor HOME is set: no cache to remove")
