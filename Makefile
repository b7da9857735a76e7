# Thin wrapper around CMake; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test test-sanitize test-tsan fuzz run bench clean
all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite in separate trees built with AddressSanitizer and UndefinedBehaviorSanitizer, or
# with ThreadSanitizer. Any report fails the test that raised it.
# Both trees leave out the benchmark programs, which no test runs, and compile at -O1 with line tables
# only (-g1): the reports keep their file:line, and the code takes about 40% less time to compile.
SANITIZE_TREE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DFLUXWISE_BUILD_BENCH=OFF
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize $(SANITIZE_TREE) \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE gui
	# The tests on Qt and Mesa: LeakSanitizer's exit-time scan crashes among llvmpipe's threads, so
	# these run with AddressSanitizer and UndefinedBehaviorSanitizer but without the leak scan.
	cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L gui

test-tsan: deps
	cmake -S . -B $(BUILD)-tsan $(SANITIZE_TREE) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build $(BUILD)-tsan -j $(JOBS)
	# The physics tests (millions of elements) are left to the other trees: under ThreadSanitizer they
	# outgrow the machine's memory, and the solver's threads are checked by the smaller FEM tests. So
	# is the sweep of docs/sweeps.md (five full solves, minutes of CPU here; its runs are one thread each),
	# and so are the device examples checked against references and the quadratic elements' closed-form
	# checks (a full solve each). So are the soft-material spheres checked against the closed form and
	# the square-coil and yoke examples checked against Biot-Savart and an edge-element reference (full
	# solves of 1.5 to 4 minutes each on two cores): the solve's threads, with currents and with soft
	# materials, are checked on smaller devices on 1, 3 and 8 threads by the SameBitsOnAnyNumberOfThreads
	# tests of SolveDriver and SoftMaterials, and the cube-magnet example, alone and twice in one Session,
	# stays as the whole run of an example.
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -LE gui \
	    -E '^Physics\.|^QuadraticPhysics\.|^SoftMaterials\.MagnetisedSphere|^cli_sweep$$|examples_(magnet_on_plate|magnet_in_pocket|halbach_segment|square_coil|yoke_magnet)'
	# The GUI tests, each on a virtual X server of its own, with the suppressions for Qt and Mesa.
	bash scripts/tsan-gui.sh $(BUILD)-tsan

# libFuzzer targets (clang) under fuzz/, each run for SECONDS seconds on a corpus seeded from
# tests/scripts; crashes are left in $(BUILD)-fuzz/crashes.
SECONDS ?= 60
fuzz:
	bash scripts/install-deps.sh --fuzz
	bash fuzz/run.sh $(BUILD)-fuzz $(SECONDS)

run: build
	./$(BUILD)/fluxwise run examples/cube_magnet.txt

bench:
	bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
