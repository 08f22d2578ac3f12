#!/usr/bin/env bash
# Makes the release files in dist/:
#   modemswitch_<version>_amd64.deb   the Linux program, its desktop entry,
#   reboottimer_<version>_amd64.deb   icon, metainfo and manual page each
#                                     (modemswitch's also holds all of
#                                     modemswitchd's files)
#   modemswitchd_<version>_amd64.deb  the service without a window, its user
#                                     unit and the request tool
#   modemswitch-mqtt_<version>_amd64.deb  the MQTT bridge (where libmosquitto
#                                     is installed)
#   modemswitch-web_<version>_amd64.deb  the page for the phone (where
#                                     libmicrohttpd is installed)
#   modemswitch-<version>-windows.zip the .exe files of both programs, of
#                                     the request tool and of the service
#                                     modemswitchd, stripped, a short
#                                     guide in Russian (README-ru.txt) and
#                                     the wiring drawing in Russian and in
#                                     English (PNG)
#   modemswitch-<version>-setup.exe   the same files as a Windows setup for
#                                     the current user (NSIS)
#   modemswitchd_<version>_arm64.deb  the same two for 64-bit ARM (a Raspberry
#   modemswitch-mqtt_<version>_arm64.deb  Pi 3, 4 or 5 with a 64-bit system)
#   modemswitchd_<version>_armhf.deb  and for 32-bit ARM (32-bit Raspberry
#   modemswitch-mqtt_<version>_armhf.deb  Pi OS on a Pi 2, 3, 4, 5 or Zero 2),
#                                     cross-built here (no window programs:
#                                     FLTK does not cross-build)
#   SHA256SUMS                        the checksums of all of them
# The version is the one in project() of CMakeLists.txt.
#
# The packages are built by scripts/package-build.sh (the packaged files rule:
# settings in ~/.config/modemswitch; Debian's hardening flags) in build-deb/
# and build-deb-<arch>/, or in <folder>/<arch> of the folder named by
# MODEMSWITCH_CROSS_BUILDS, and the Windows programs in build-win/, or in the
# cross build named by MODEMSWITCH_WIN_BUILD (the test command hands over the
# builds that its qemu-user and Wine runs have just tested).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

version=$(sed -n 's/^project(modemswitch VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
echo "release: version $version"

# ---- the Debian packages --------------------------------------------------
# cpack runs dpkg-shlibdeps, which finds the libraries of the architecture
# named by DEB_HOST_ARCH (/usr/lib/<triplet> for arm64 and armhf) and
# writes the dependencies for that architecture.
native=$(dpkg --print-architecture)
deb_dirs=()
for arch in "$native" arm64 armhf; do
  dir=build-deb
  if [ "$arch" != "$native" ]; then
    dir=build-deb-$arch
    if [ -n "${MODEMSWITCH_CROSS_BUILDS:-}" ] && [ -f "$MODEMSWITCH_CROSS_BUILDS/$arch/CMakeCache.txt" ]; then
      dir=$MODEMSWITCH_CROSS_BUILDS/$arch
    fi
  fi
  echo "release: the $arch packages in $dir"
  bash scripts/package-build.sh "$arch" "$dir"
  rm -rf "$dir/packages"
  (cd "$dir" && DEB_HOST_ARCH=$arch cpack -G DEB >/dev/null)
  deb_dirs+=("$dir")
done

# ---- the Windows programs -------------------------------------------------
# The release's date (the changelog's) as every time stamp strip and zip
# write, so that the same .exe files give the same zip.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
win=${MODEMSWITCH_WIN_BUILD:-build-win}
if [ ! -f "$win/CMakeCache.txt" ]; then
  cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF >/dev/null
fi
programs=(modemswitch reboottimer modemswitch-request modemswitchd)
cmake --build "$win" --target "${programs[@]}" -j"$jobs"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/modemswitch-$version"
setup_name="modemswitch-$version-setup.exe"
bash scripts/make-windows-box.sh "$win" "$folder" "$stage/$setup_name"
# The same .exe files give the same zip: fixed times, names in a fixed
# order, no extra attributes.
touch -d "@$SOURCE_DATE_EPOCH" "$folder" "$folder"/*
zip_name="modemswitch-$version-windows.zip"
rm -f "$stage/$zip_name"
members=("modemswitch-$version/")
for exe in "${programs[@]}"; do members+=("modemswitch-$version/$exe.exe"); done
members+=("modemswitch-$version/README-ru.txt" "modemswitch-$version/wiring-ru.png" "modemswitch-$version/wiring-en.png")
(cd "$stage" && TZ=UTC zip -X -q -9 "$zip_name" "${members[@]}")

# ---- dist/ ------------------------------------------------------------------
mkdir -p dist
rm -f dist/*.deb dist/*.zip dist/*-setup.exe dist/SHA256SUMS
for dir in "${deb_dirs[@]}"; do cp "$dir"/packages/*.deb dist/; done
cp "$stage/$zip_name" "$stage/$setup_name" dist/
(cd dist && sha256sum -- *.deb "$zip_name" "$setup_name" >SHA256SUMS)
echo "release: in $root/dist:"
(cd dist && ls -l -- *.deb *.zip "$setup_name" SHA256SUMS | awk '{printf "  %9d  %s\n", $5, $NF}')
