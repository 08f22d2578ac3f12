#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ with clang and runs each for a
# bounded time on a scratch copy of its corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [seconds per target]          (default 30)
#   scripts/fuzz.sh --merge [seconds per target]  also adds the inputs that
#       reach new code to fuzz/corpus/<target>/ (libFuzzer -merge=1 on edge
#       coverage alone, so that the kept corpus stays small)
#
# Prints the executions per target and "N passed, N failed"; a target fails
# on a crash, a violated property, a timeout, a leak or running out of
# memory, and its input is kept in build-fuzz/artifacts/<target>/.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

merge=0
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
seconds=${1:-30}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [--merge] [seconds per target]" >&2
  exit 2
fi

# target and -max_len
targets=(
  "fuzz_ini 8192"
  "fuzz_conversions 1024"
  "fuzz_expression 4096"
  "fuzz_wildcard 1024"
  "fuzz_web 4096"
)

for tool in clang clang++ cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
echo "== build-fuzz"
mkdir -p build-fuzz
log=build-fuzz/build.log
if ! CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" >"$log" 2>&1; then
  cat "$log" >&2
  echo "0 passed, ${#targets[@]} failed"
  exit 1
fi
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
if ! cmake --build build-fuzz --target "${names[@]}" -j2 >>"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "0 passed, ${#targets[@]} failed"
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-}:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:halt_on_error=1:print_stacktrace=1"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for t in "${targets[@]}"; do
  name=${t%% *}
  maxlen=${t##* }
  work="$scratch/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$work/corpus/"; fi
  echo "== $name (${seconds}s)"
  (cd "$work" && "$root/build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$work/artifacts/" corpus) >"$work/log" 2>&1
  rc=$?
  execs=$(grep -m1 '^stat::number_of_executed_units:' "$work/log" | awk '{print $2}')
  artifacts=$(ls -A "$work/artifacts")
  if [ "$rc" -eq 0 ] && [ -z "$artifacts" ]; then
    echo "$name: ok, ${execs:-0} executions"
    passed=$((passed + 1))
    if [ "$merge" -eq 1 ]; then
      mkdir -p "fuzz/corpus/$name"
      "$root/build-fuzz/fuzz/$name" -merge=1 -use_counters=0 -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 \
        "fuzz/corpus/$name" "$work/corpus" >"$work/merge.log" 2>&1 ||
        { echo "$name: merge failed"; tail -n 20 "$work/merge.log"; }
      echo "$name: corpus now $(ls "fuzz/corpus/$name" | wc -l) files, $(du -sk "fuzz/corpus/$name" | cut -f1) KiB"
    fi
  else
    echo "$name: FAILED (exit $rc), ${execs:-0} executions"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*property violated|.*runtime error)' "$work/log" | head -n 20
    tail -n 40 "$work/log"
    mkdir -p "build-fuzz/artifacts/$name"
    if [ -n "$artifacts" ]; then
      cp "$work/artifacts/"* "build-fuzz/artifacts/$name/"
      echo "$name: input kept in build-fuzz/artifacts/$name/: $artifacts"
    fi
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
