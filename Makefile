# The user's door: every target installs the Debian packages it needs (scripts/deps, by
# group), configures and builds first. scripts/run-demo and scripts/run-tests install make
# itself and call `make run` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
DEB_BUILD ?= $(if $(ARCH),build-deb-$(ARCH),build-deb)
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: arch-build test-arch run test sanitize bench fuzz soak memory screenshot deb deps build clean

# Every group: all that any target needs.
deps:
	@scripts/deps run test bench fuzz

# deps-GROUP: the demo's packages and the group's (test, bench, fuzz).
deps-%:
	@scripts/deps run $*

# The demo alone: only the program and its two pictures are built, so the tests' packages
# are not needed. It shares $(BUILD) with the tests and keeps the options configured there.
# ARGS are the demo's arguments, as the shell reads them: make run ARGS='--window --method 3'.
ARGS ?=
run: deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target alphablend bitmaps
	cd $(BUILD)/run && ../app/alphablend $(ARGS)

# The program, the pictures and the tests.
build: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Another Debian architecture's build and tests on this machine: ARCH=i386, arm64 or armhf,
# cross-built in build-ARCH with the toolchain file cmake/ARCH.cmake (scripts/deps ARCH
# installs the cross compiler and the architecture's libraries). i386 programs run here
# as they are, so every test runs; ARM's run under qemu-user, which runs the test suites'
# programs but not the scripts that start the built program themselves (the end-to-end
# runs, valgrind). ARCH_TARGETS builds only those targets, ARCH_LABELS runs only the tests
# of those labels (a ctest -L pattern: the suites' areas, blend|platform|display|app|tools|sdl).
ARCHES := i386 arm64 armhf
ARCH_BUILD = build-$(ARCH)
ARCH_TARGETS ?= all
ARCH_LABELS ?=
ARCH_SCRIPTS_arm64 = -E '^(program_command_line|end_to_end|endings|valgrind_)'
ARCH_SCRIPTS_armhf = $(ARCH_SCRIPTS_arm64)
arch-build:
	@case " $(ARCHES) " in *" $(ARCH) "*) ;; *) echo "ARCH must be one of: $(ARCHES)" >&2; exit 2 ;; esac
	@scripts/deps run test $(ARCH)
	cmake -S . -B $(ARCH_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/$(ARCH).cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON
	cmake --build $(ARCH_BUILD) -j $(JOBS) --target $(ARCH_TARGETS)

test-arch: arch-build
	ctest --test-dir $(ARCH_BUILD) --output-on-failure -j $(JOBS) $(if $(ARCH_LABELS),-L '$(ARCH_LABELS)') \
	  $(ARCH_SCRIPTS_$(ARCH))

# The Debian package, $(DEB_BUILD)/alphablend_VERSION_ARCH.deb: the program built for /usr
# in its own folder with Debian's build flags (dpkg-buildflags, every hardening feature)
# and installed into the package by CPack, its dependencies found by dpkg-shlibdeps (the
# test group holds dpkg-dev). Its maintainer is DEBFULLNAME <DEBEMAIL>, as dch reads them;
# DEB_OPTIONS adds configure options (-DALPHABLEND_HOMEPAGE=..., -DALPHABLEND_SCREENSHOT=...).
# File times are SOURCE_DATE_EPOCH's, the last commit's unless set, so that two builds of
# one commit are the same bytes. Install it with `apt-get install ./$(DEB_BUILD)/alphablend_*.deb`.
# With ARCH=i386, arm64 or armhf, that architecture's package, cross-built in
# build-deb-ARCH: dpkg-buildflags and dpkg-shlibdeps answer for it (DEB_HOST_ARCH).
DEB_OPTIONS ?=
DEB_CROSS = $(if $(ARCH),-DCMAKE_TOOLCHAIN_FILE=cmake/$(ARCH).cmake -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=$(ARCH))
deb: deps-test $(if $(ARCH),deps-$(ARCH))
	@if [ -z "$$DEBFULLNAME" ] || [ -z "$$DEBEMAIL" ]; then \
	  echo "make deb: set DEBFULLNAME and DEBEMAIL to your name and e-mail address, the package's maintainer" \
	    "(as dch reads them), e.g. DEBFULLNAME='Your Name' DEBEMAIL=you@your.domain make deb" >&2; exit 2; fi
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all SOURCE_DATE_EPOCH=$${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct)} \
	  $(if $(ARCH),DEB_HOST_ARCH=$(ARCH)) && \
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$(abspath $(DEB_BUILD))=." \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DALPHABLEND_MAINTAINER="$$DEBFULLNAME <$$DEBEMAIL>" $(DEB_CROSS) $(DEB_OPTIONS) && \
	cmake --build $(DEB_BUILD) -j $(JOBS) --target alphablend bitmaps && \
	cd $(DEB_BUILD) && cpack -G DEB

# The end-to-end run saves a frame of the demo to $(BUILD)/screenshot.png; this copies it
# to docs/screenshot.png, the picture in README.md.
screenshot: build
	ctest --test-dir $(BUILD) --output-on-failure -R end_to_end
	cp $(BUILD)/screenshot.png docs/screenshot.png

# The tests built with AddressSanitizer and UndefinedBehaviorSanitizer, and the program
# itself run with them under Xvfb (the sanitized_program test); the screen checks of the
# end-to-end run are left to make test.
sanitize: deps-test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E end_to_end

# Release build with the benchmarks; the results go to $(BUILD)/bench_*.json, the tables
# to standard output and the chart to $(BUILD)/bench.svg (bench/README.md explains them).
# Each figure is the fastest of nine runs, the runs of all benchmarks interleaved in random
# order. Showing frames is measured under Xvfb with no window manager, on a 640 x 480 screen
# (1:1) and on a 1920 x 1080 one (scaled).
BENCH_FLAGS ?= --benchmark_min_time=0.1 --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true
bench: deps-bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON
	cmake --build $(BUILD) -j $(JOBS) --target blend_bench present_bench startup_bench
	@echo "Measuring the blenders, the peers and the frame (about two and a half minutes)..."
	$(BUILD)/bench/blend_bench $(BENCH_FLAGS) --benchmark_out=$(BUILD)/bench_blend.json \
	  --benchmark_out_format=json > $(BUILD)/bench_blend.txt
	@echo "Measuring the ways to show a frame and the program on screen under Xvfb, 640 x 480..."
	xvfb-run -a -s "-screen 0 640x480x24" $(BUILD)/bench/present_bench $(BENCH_FLAGS) \
	  --benchmark_out=$(BUILD)/bench_present.json --benchmark_out_format=json > $(BUILD)/bench_present.txt
	@echo "... and scaled, 1920 x 1080..."
	xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD)/bench/present_bench $(BENCH_FLAGS) \
	  --benchmark_out=$(BUILD)/bench_present_1080.json --benchmark_out_format=json > $(BUILD)/bench_present_1080.txt
	@echo "The program's and the X server's cores with vertical sync, 3840 x 2160..."
	xvfb-run -a -s "-screen 0 3840x2160x24" $(BUILD)/bench/present_bench --benchmark_filter='^vsync/' $(BENCH_FLAGS) \
	  --benchmark_out=$(BUILD)/bench_present_2160.json --benchmark_out_format=json > $(BUILD)/bench_present_2160.txt
	@grep -h -E '^vsync/.*_median' $(BUILD)/bench_present.txt $(BUILD)/bench_present_1080.txt $(BUILD)/bench_present_2160.txt
	@echo "Start-up and exit beside the least SDL program, 640 x 480 and 1920 x 1080..."
	xvfb-run -a -s "-screen 0 640x480x24" $(BUILD)/bench/startup_bench --benchmark_out=$(BUILD)/bench_startup.json \
	  --benchmark_out_format=json > $(BUILD)/bench_startup.txt
	xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD)/bench/startup_bench --benchmark_out=$(BUILD)/bench_startup_1080.json \
	  --benchmark_out_format=json > $(BUILD)/bench_startup_1080.txt
	@grep -h '^startup/' $(BUILD)/bench_startup.txt $(BUILD)/bench_startup_1080.txt
	@python3 bench/report.py --svg $(BUILD)/bench.svg $(BUILD)/bench_blend.json $(BUILD)/bench_present.json \
	  $(BUILD)/bench_present_1080.json

# The bitmap fuzzer, built with clang, for FUZZ_SECONDS; new inputs it finds are kept in
# $(FUZZ_BUILD)/fuzz/corpus, and an input that fails is written to $(FUZZ_BUILD)/fuzz/artifacts.
# Standard error of the code under test (debugger lines of refused files) is closed.
# Then every seed and every input found is replayed once under valgrind memcheck by a
# program built without sanitizers, which also sees inside SDL's decoder: 0 errors required.
fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBUILD_FUZZERS=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target bitmap_fuzzer fuzz_seeds
	mkdir -p $(FUZZ_BUILD)/fuzz/corpus $(FUZZ_BUILD)/fuzz/artifacts
	$(FUZZ_BUILD)/fuzz/bitmap_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=2048 \
	  -close_fd_mask=2 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/fuzz/artifacts/ \
	  $(FUZZ_BUILD)/fuzz/corpus $(FUZZ_BUILD)/fuzz/seeds
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target bitmap_replay
	valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
	  --show-leak-kinds=definite,indirect $(BUILD)/fuzz/bitmap_replay $(FUZZ_BUILD)/fuzz/seeds $(FUZZ_BUILD)/fuzz/corpus

# Peak resident memory (getrusage) while the program loads large pictures: a 4096 x 4096
# 24-bit logo, 4096 x 4096 run-length pictures of a few bytes, a small logo padded to
# 256 MiB. Each on the headless host and as the demo under a private X server.
memory: build
	xvfb-run -a -s "-screen 0 640x480x24" $(BUILD)/tools/peak_memory $(BUILD)/run $(BUILD)/app/alphablend

# The soak test in full: the real loop for 100000 frames with faults (make test runs it short).
soak: build
	SOAK_FRAMES=100000 $(BUILD)/tests/app_tests --gtest_filter='SoakTest.*'

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) $(ARCHES:%=build-%) $(ARCHES:%=build-deb-%)
