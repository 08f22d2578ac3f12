#!/usr/bin/env bash
# The programs without a window for another architecture, cross-built here
# exactly as their packages are (scripts/package-build.sh, into the build
# folder that scripts/release.sh then packages) and run end to end under
# qemu-user: modemswitchd with the virtual modem on a pseudo-terminal,
# modemswitch-request, and modemswitch-mqtt with a real mosquitto
# (tests/e2e/daemon_e2e.py with a command prefix). The emulator is named on
# every call, with this machine's multiarch libraries (/lib/ld-linux-*,
# /usr/lib/<triplet>: what the packages depend on) as the target's root, so
# no binfmt_misc handler is needed.
# Usage: run_cross.sh <arm64|armhf> <build folder> <virtual-modem> [TEST...]
# Exit codes: 0 passed, 1 failed, 77 skipped (a cross compiler, a target
# library or qemu-user is missing: scripts/setup.sh installs them).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 3 ] || { echo "usage: $0 <arm64|armhf> <build folder> <virtual-modem> [TEST...]" >&2; exit 2; }
arch=$1 build=$2 modem=$3
shift 3

case "$arch" in
  arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64-static ;;
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm-static ;;
  *) echo "run_cross: no such architecture: $arch" >&2; exit 2 ;;
esac
missing=()
command -v "$triplet-g++" >/dev/null || missing+=("g++-$triplet")
command -v "$qemu" >/dev/null || missing+=(qemu-user-static)
for pc in libmosquitto; do
  [ -f "/usr/lib/$triplet/pkgconfig/$pc.pc" ] || missing+=("$pc-dev:$arch")
done
[ -e "/usr/lib/$triplet/libstdc++.so.6" ] || missing+=("libstdc++6:$arch")
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: missing ${missing[*]} (scripts/setup.sh installs them)"
  exit 77
fi

echo "== the packaged programs for $arch"
start=$(date +%s)
mkdir -p "$build"
log="$build/package-build.log"
if ! bash "$root/scripts/package-build.sh" "$arch" "$build" >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "FAIL: the $arch build (all of it in $log)"
  exit 1
fi
grep -i 'warning' "$log"
bin="$build/modemswitch"
for program in modemswitchd modemswitch-request modemswitch-mqtt; do
  file -b "$bin/$program" | grep -q "ELF.*$([ "$arch" = arm64 ] && echo aarch64 || echo ARM)," ||
    { echo "FAIL: $bin/$program is not an $arch program: $(file -b "$bin/$program")"; exit 1; }
done
echo "built in $(( $(date +%s) - start )) s"

echo "== end to end under $qemu"
start=$(date +%s)
python3 "$root/tests/e2e/daemon_e2e.py" --bin "$bin" --modem "$modem" --prefix "$qemu -L /" "$@"
status=$?
echo "ran in $(( $(date +%s) - start )) s"
exit $status
