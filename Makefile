# JX6105a software family: install, build, test, run.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build test run bench fuzz fuzz-run tsan asan tsan-ci asan-ci clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 300

run: build
	@bash scripts/run-program $(BUILD)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench_all
	@JX_BENCH_BUILT=1 bash scripts/run-benches $(BUILD)

# libFuzzer targets in a build of their own (clang, address sanitizer); clang and its
# runtimes are installed here, not for every build.
fuzz:
	@bash scripts/install-deps --fuzz
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed (apt-get install clang libclang-rt-14-dev)"; exit 1; }
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DJX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS) --target $$(cd tests && ls */fuzz_*.cpp | sed "s,.*/,,;s,\.cpp$$,,")
	@ls build-fuzz/tests/fuzz_* 2>/dev/null || echo "no fuzz targets"

# Every fuzz target in turn for FUZZ_SECONDS (default 600) on FUZZ_JOBS jobs (default 3),
# from the tests' seeds, inputs up to 4096 bytes, 512 MB a job; see scripts/fuzz-run.
fuzz-run: build fuzz
	@bash scripts/fuzz-run $(BUILD) build-fuzz

# The tests under ThreadSanitizer or AddressSanitizer, in build folders of their own.
tsan asan: deps
	cmake -S . -B build-$@ -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_SANITIZE=$(if $(filter tsan,$@),thread,address)
	cmake --build build-$@ -j $(JOBS)
	cd build-$@ && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600

# CI: only the test executables whose code runs in several threads (the capture
# thread with the processing cycle, the bus threads, the remote server's thread,
# the program's timers and pages against them, the views and their print and
# calibration threads), whole, under ThreadSanitizer, in the build folder of
# "make tsan". The executables that are not built register one "<name>_NOT_BUILT"
# test each, which is left out.
TSAN_TESTS ?= test_instrument test_bus test_remote test_app test_views
tsan-ci: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build-tsan && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600 -E '_NOT_BUILT$$'

# CI: the test executables of the widgets side (the touch controls, the views,
# the program's pages and windows, the two tools), whole, under AddressSanitizer
# with the undefined-behaviour checks, in the build folder of "make asan". As
# with tsan-ci, the "<name>_NOT_BUILT" tests of the executables left out are
# left out.
ASAN_TESTS ?= test_touchui test_views test_calibrun test_app test_tools
asan-ci: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_SANITIZE=address
	cmake --build build-asan -j $(JOBS) --target $(ASAN_TESTS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure --timeout 600 -E '_NOT_BUILT$$'

clean:
	rm -rf $(BUILD)
