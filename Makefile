# The user's door: every target installs what is missing, configures and builds first.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: run test sanitize bench fuzz soak deps build clean

deps:
	@scripts/deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/run && ../app/alphablend

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E end_to_end

# Release build with the benchmarks; the results go to $(BUILD)/bench_*.json, the
# table to standard output and the chart to $(BUILD)/bench.svg. Medians of a few runs.
BENCH_FLAGS ?= --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON
	cmake --build $(BUILD) -j $(JOBS) --target blend_bench present_bench
	@echo "Measuring the blenders, the peers and the frame (about a minute and a half)..."
	$(BUILD)/bench/blend_bench $(BENCH_FLAGS) --benchmark_out=$(BUILD)/bench_blend.json \
	  --benchmark_out_format=json > $(BUILD)/bench_blend.txt
	@echo "Measuring the SDL2 present under Xvfb..."
	xvfb-run -a -s "-screen 0 640x480x24" $(BUILD)/bench/present_bench $(BENCH_FLAGS) \
	  --benchmark_out=$(BUILD)/bench_present.json --benchmark_out_format=json > $(BUILD)/bench_present.txt
	@python3 bench/report.py --svg $(BUILD)/bench.svg $(BUILD)/bench_blend.json $(BUILD)/bench_present.json

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
