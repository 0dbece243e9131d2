# Two entry points: `make run` (the shell's main job) and `make test` (every test).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
# The sanitizer build uses clang: it compiles instrumented code in about 60 % of g++'s time,
# and it keeps the second compiler building every change.
ASAN_CC ?= clang
ASAN_CXX ?= clang++
# Tests with threads of their own: the audio mixer, sockets, log hooks, web requests, the event bus, the Java path, the web view's browser pipe.
TSAN_TESTS ?= Audio|Patch|Socket|Network|NetLua|Http|WebRequest|Download|EngineIdle|EngineLog|LogHook|Log\.|XLuaEvent|Jvm|JavaBridge|Transfer|Reachab|Ping|HostStart|WebView|Browser|PreRelease|Staging|VersionList|HotUpdate|Worker
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run dev sample test asan-test tsan-test bench fuzz clean
# `make fuzz` runs every libFuzzer target for FUZZ_SECONDS each (FUZZ_TARGETS: only these).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Packs the sample content in two versions, serves them with lumora-devserver on loopback and
# runs the shell through the update check, the hot update and the hand-over to the game.
run: build
	bash scripts/run-demo.sh $(BUILD_DIR)

# The game programmer's loop on the sample (or DEV_SOURCE): packed, served on loopback and
# played in the terminal; a saved change restarts the game into the next version. Ctrl-C ends it.
DEV_SOURCE ?= sample
dev: build
	$(BUILD_DIR)/app/lumora-shell dev $(DEV_SOURCE) --work $(BUILD_DIR)/dev

# The sample game end to end against the development game server (headless, bounded).
sample: build
	@$(BUILD_DIR)/tools/lumora-pack/lumora-pack sample --app $(BUILD_DIR)/packed-sample/app >/dev/null
	sh tests/game/sample/run_sample.sh $(BUILD_DIR)/app/lumora-shell $(BUILD_DIR)/packed-sample/app \
	  $(BUILD_DIR)/packed-sample/doc-game $(CURDIR)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# AddressSanitizer + UndefinedBehaviorSanitizer build of the tests (no benchmarks), with clang.
asan-test: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DLUMORA_SANITIZE=ON -DLUMORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=$(ASAN_CC) -DCMAKE_CXX_COMPILER=$(ASAN_CXX) \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g1" >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the threaded tests (not part of CI).
tsan-test: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DLUMORA_TSAN=ON -DLUMORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

fuzz:
	bash scripts/run-fuzz.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
