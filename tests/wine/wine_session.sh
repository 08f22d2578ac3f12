# What the Wine test scripts share; sourced, not run. It checks the tools
# (exit 77 when one is missing), cross-builds targets with MinGW-w64 and
# starts a session: a throwaway Wine prefix on a private Xvfb display, all
# of it removed on exit. Afterwards: $wine, $wineserver, $tmp, $tmp/prog, $results,
# elapsed, section, verdict, finish.

skip() { echo "SKIP: $*"; exit 77; }
wine=$(command -v wine || command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; }) ||
  skip "wine not found"
[ -n "$wine" ] || skip "wine not found"
command -v x86_64-w64-mingw32-g++-posix >/dev/null || command -v x86_64-w64-mingw32-g++ >/dev/null ||
  skip "MinGW-w64 compiler not found"
command -v x86_64-w64-mingw32-windres >/dev/null || skip "windres not found"
for tool in cmake Xvfb python3; do command -v $tool >/dev/null || skip "$tool not found"; done
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

started=$(date +%s.%N)
elapsed() { python3 -c "import sys; print('%.1f s' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$(date +%s.%N)"; }

# cross_build <build dir> <target>...
cross_build() {
  local build=$1
  shift
  echo "== cross build into $build"
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DBUILD_TESTING=OFF \
    -DWIN32_BACKEND_TEST_PROGRAMS=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
  for target in "$@"; do
    cmake --build "$build" --target "$target" -j2 >"$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 1; }
  done
  echo "built in $(elapsed "$started")"
}

# start_session <results dir> [registry value: key name data]...
start_session() {
  results=$1
  shift
  tmp=$(mktemp -d /tmp/wine-tests.XXXXXX)
  rm -rf "$results" && mkdir -p "$results" "$tmp/prog"
  export WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  xvfb_pid=""
  trap end_session EXIT

  # A display of our own: Xvfb picks a free number and reports it.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  [ -s "$tmp/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -1 "$tmp/display")"

  local t
  t=$(date +%s.%N)
  "$wine" wineboot -i >/dev/null 2>&1
  # Without a window manager Wine draws the window frames itself.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  while [ $# -ge 3 ]; do
    "$wine" reg add "$1" /v "$2" /d "$3" /f >/dev/null 2>&1
    shift 3
  done
  "$wineserver" -w
  echo "prefix ready in $(elapsed "$t") on display $DISPLAY"
}

end_session() {
  "$wineserver" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}

failed=()
section() { echo; echo "== $1"; section_started=$(date +%s.%N); }
verdict() { # name status
  echo "-- $1: $([ "$2" -eq 0 ] && echo passed || echo FAILED) in $(elapsed "$section_started")"
  [ "$2" -eq 0 ] || failed+=("$1")
}

finish() {
  echo
  echo "wine tests took $(elapsed "$started"); results in $results"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
  fi
  echo "all passed"
}
