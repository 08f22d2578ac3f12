#!/usr/bin/env bash
# Configures and builds the programs that go into the Debian packages, for
# one Debian architecture, into a build folder of their own:
#   amd64         this machine's compiler (the window programs too)
#   arm64, armhf  Debian's cross compilers and the multiarch libraries
#                 (cmake/aarch64-linux-gnu.cmake, cmake/arm-linux-gnueabihf.cmake);
#                 the programs without a window only
# The configuration is the packages' own: the packaged files rule (settings in
# ~/.config/modemswitch) and Debian's hardening flags for that architecture.
# scripts/release.sh makes the packages from these folders, and the tests run
# the cross-built programs under qemu-user from the very same folders.
# Usage: package-build.sh <amd64|arm64|armhf> <build folder>
# Exit codes: 0 built, 1 failed, 2 bad arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 <amd64|arm64|armhf> <build folder>" >&2; exit 2; }
arch=$1
dir=$2
jobs=$(nproc 2>/dev/null || echo 2)

toolchain=()
case "$arch" in
  "$(dpkg --print-architecture)") ;;
  arm64) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake) ;;
  armhf) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake) ;;
  *) echo "package-build: no build for the architecture '$arch'" >&2; exit 2 ;;
esac

# dpkg-buildflags gives the flags of the architecture named by DEB_HOST_ARCH.
export DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --no-warn-unused-cli -S . -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DMODEMSWITCH_USER_CONFIG_FOLDER=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" --target packaged_programs -j"$jobs"
