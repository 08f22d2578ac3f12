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
#   modemswitch-<version>-windows.zip the .exe files of both programs and of
#                                     the request tool, stripped, and a short
#                                     guide in Russian (README-ru.txt)
#   SHA256SUMS                        the checksums of the three
# The version is the one in project() of CMakeLists.txt.
#
# The packages are built in build-deb/ (the packaged files rule: settings in
# ~/.config/modemswitch; Debian's hardening flags), the Windows programs in
# build-win/, or in the cross build named by MODEMSWITCH_WIN_BUILD (the test
# command hands over the one its Wine runs have just tested).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

version=$(sed -n 's/^project(modemswitch VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }
echo "release: version $version"

# ---- the Debian packages --------------------------------------------------
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DMODEMSWITCH_USER_CONFIG_FOLDER=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-deb --target packaged_programs -j"$jobs"
rm -rf build-deb/packages
(cd build-deb && cpack -G DEB >/dev/null)

# ---- the Windows programs -------------------------------------------------
# The release's date (the changelog's) as every time stamp strip and zip
# write, so that the same .exe files give the same zip.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
win=${MODEMSWITCH_WIN_BUILD:-build-win}
if [ ! -f "$win/CMakeCache.txt" ]; then
  cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF >/dev/null
fi
programs=(modemswitch reboottimer modemswitch-request)
cmake --build "$win" --target "${programs[@]}" -j"$jobs"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/modemswitch-$version"
mkdir -p "$folder"
for exe in "${programs[@]}"; do
  # The request tool is built next to modemswitch.
  built="$win/$exe/$exe.exe"
  [ -f "$built" ] || built="$win/modemswitch/$exe.exe"
  x86_64-w64-mingw32-strip -o "$folder/$exe.exe" "$built"
done
# UTF-8 with a byte order mark and CR LF line ends: every Notepad since
# Windows XP shows it right, whatever the system's code page.
{
  printf '\xef\xbb\xbf'
  sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/windows/README-ru.txt
} >"$folder/README-ru.txt"
# The same .exe files give the same zip: fixed times, names in a fixed
# order, no extra attributes.
touch -d "@$SOURCE_DATE_EPOCH" "$folder" "$folder"/*
zip_name="modemswitch-$version-windows.zip"
rm -f "$stage/$zip_name"
members=("modemswitch-$version/")
for exe in "${programs[@]}"; do members+=("modemswitch-$version/$exe.exe"); done
members+=("modemswitch-$version/README-ru.txt")
(cd "$stage" && TZ=UTC zip -X -q -9 "$zip_name" "${members[@]}")

# ---- dist/ ------------------------------------------------------------------
mkdir -p dist
rm -f dist/*.deb dist/*.zip dist/SHA256SUMS
cp build-deb/packages/*.deb "$stage/$zip_name" dist/
(cd dist && sha256sum -- *.deb "$zip_name" >SHA256SUMS)
echo "release: in $root/dist:"
(cd dist && ls -l -- *.deb *.zip SHA256SUMS | awk '{printf "  %9d  %s\n", $5, $NF}')
