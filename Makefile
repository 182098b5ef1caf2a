# make run   builds the program and starts it
# make test  builds the program and its tests, and runs the tests
# make bench measures the light's timing and cost (bench/run)
# make deb   builds the Debian package, in build-deb/
# make readme
#            runs the bench and builds the package, and writes what they
#            found into README.md (tools/update-readme)
# make install, make uninstall
#            install the program, its manual page and its documents under
#            PREFIX (/usr/local), staged under DESTDIR if given, and remove them
# Each installs the Debian packages it needs when they are missing.

BUILD_DIR ?= build
PREFIX ?= /usr/local
DESTDIR ?=
JOBS := $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := g++ cmake make libncurses-dev
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev tmux ncurses-base clang-14 libclang-rt-14-dev \
	groff-base dpkg-dev file locales qemu-system-x86 busybox-static socat cpio \
	lintian
DEB_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file

.PHONY: run test bench deb install uninstall readme packages program tests clean

run: program
	$(BUILD_DIR)/chaser

test: tests
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: tests
	BUILD_DIR=$(BUILD_DIR) bench/run

deb:
	tools/install-packages $(DEB_PACKAGES)
	cmake -S . -B $(BUILD_DIR)-deb -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR)-deb -j $(JOBS)
	cd $(BUILD_DIR)-deb && cpack

install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall: program
	DESTDIR="$(DESTDIR)" tools/uninstall $(BUILD_DIR) "$(PREFIX)"

readme: deb tests
	BUILD_DIR=$(BUILD_DIR) bench/run --markdown $(BUILD_DIR)/bench.md
	tools/update-readme --packages --package $(BUILD_DIR)-deb --bench $(BUILD_DIR)/bench.md

# The packages each command installs, one command a line, for the README.
packages:
	@echo "make run, make install, make uninstall: $(BUILD_PACKAGES)"
	@echo "make test, make bench: $(TEST_PACKAGES)"
	@echo "make deb: $(DEB_PACKAGES)"
	@echo "make readme: $(sort $(TEST_PACKAGES) $(DEB_PACKAGES))"

program:
	tools/install-packages $(BUILD_PACKAGES)
	cmake -S . -B $(BUILD_DIR) -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

tests:
	tools/install-packages $(TEST_PACKAGES)
	cmake -S . -B $(BUILD_DIR) -DBUILD_TESTING=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-deb
