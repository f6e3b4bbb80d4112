# Two entry points do all set-up on a fresh Debian 12 machine:
#   make run    install dependencies, build the program and its tools, start the program in run/
#               (ARGS=window: 800x600; SIM=1: on the ergometer simulator, SIM_RPM and SIM_HR)
#   make test   install dependencies, build, run every test headless
BUILD   ?= build
JOBS    ?= $(shell nproc)
ARGS    ?=
SIM     ?=
SIM_RPM ?= 90
SIM_HR  ?= 120
# What `make run` needs: the program, the generator of its media and the simulator. The tests and
# the benchmarks are built by `make test` and `make bench`.
RUN_TARGETS = dynavor mediagen ergosim
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build build-run run test bench fuzz asan tsan clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

run: build-run
	$(MAKE) --no-print-directory run/Data/.mediagen
	SIM='$(SIM)' SIM_RPM='$(SIM_RPM)' SIM_HR='$(SIM_HR)' ./scripts/run-program $(BUILD) $(ARGS)

# The default media, generated again whenever the generator is newer than what run/Data holds.
run/Data/.mediagen: $(BUILD)/tools/mediagen
	$< --out run/Data >/dev/null
	touch $@

# The end-to-end tests play timed input into the real program on the real clock: they run after
# the others, a few at a time, and one that fails is run once more.
E2E_JOBS ?= 3
test: build
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure --timeout 600 -j $(JOBS) -LE e2e
	cd $(BUILD) && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure --timeout 600 -j $(E2E_JOBS) -L e2e --repeat until-pass:2

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDYNAVOR_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/bench_*; do echo "== $$b"; $$b; done

# Sanitizer builds of the tests.
asan: deps
	cmake -S . -B build-asan -G Ninja -DDYNAVOR_ASAN=ON -DDYNAVOR_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DDYNAVOR_TSAN=ON -DDYNAVOR_BENCH=OFF
	cmake --build build-tsan -j $(JOBS)
	# llvmpipe draws on threads of its own that ThreadSanitizer cannot see into: one thread here.
	cd build-tsan && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0 ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS seconds; a crash leaves its input in fuzz/artifacts/.
# fuzz/<name>.options holds further libFuzzer flags of target fuzz_<name>, when it needs any.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDYNAVOR_FUZZ=ON -DDYNAVOR_TESTS=OFF -DDYNAVOR_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	mkdir -p fuzz/artifacts
	for f in build-fuzz/fuzz/fuzz_*; do \
	  name=$$(basename $$f); mkdir -p fuzz/corpus/$$name; \
	  echo "== $$name"; \
	  seeds=; [ -d fuzz/seeds/$$name ] && seeds=fuzz/seeds/$$name; \
	  [ -d build-fuzz/fuzz/seeds/$$name ] && seeds="$$seeds build-fuzz/fuzz/seeds/$$name"; \
	  options=; [ -f fuzz/$${name#fuzz_}.options ] && options=$$(cat fuzz/$${name#fuzz_}.options); \
	  $$f $$options -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=fuzz/artifacts/$$name- fuzz/corpus/$$name $$seeds || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-bench build-asan build-tsan build-fuzz
